#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"

namespace tov_common::tcp {

// A non-blocking, close-on-exec TCP socket with address and port reuse, bound to local.
stream::Result<boost::asio::ip::tcp::socket, bytes_codec::IoError> bind_tcp_socket(
    const boost::asio::any_io_executor& executor, const boost::asio::ip::tcp::endpoint& local);

// The unspecified address of the peer's family, port 0.
boost::asio::ip::tcp::endpoint unspecified_for(const boost::asio::ip::tcp::endpoint& peer);

}  // namespace tov_common::tcp
