#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"

namespace tov_common::tcp {

using SocketResult = stream::Result<boost::asio::ip::tcp::socket, bytes_codec::IoError>;

// A socket bound to local (reuse on) and connected to peer within timeout_ms, no-delay on.
boost::asio::awaitable<SocketResult> connect_proxy_socket(boost::asio::ip::tcp::endpoint local,
                                                          boost::asio::ip::tcp::endpoint peer,
                                                          std::uint64_t timeout_ms);

}  // namespace tov_common::tcp
