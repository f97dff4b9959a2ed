#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"

namespace tov_common::tcp {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// A blocking look-up of host and port with the system resolver, in the resolver's order.
stream::Result<Endpoints, bytes_codec::IoError> resolve_blocking(const std::string& host,
                                                                  std::uint16_t port);

}  // namespace tov_common::tcp
