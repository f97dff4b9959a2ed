#pragma once

#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "proxy/parsed_proxy.h"
#include "proxy/target_address.h"

namespace tov_common::proxy {

// The SOCKS5 client handshake with the CONNECT command; a domain target is sent for the proxy
// to resolve. With credentials only user name and password authentication is offered (each
// 1-255 bytes), without them only no authentication. No time-out of its own.
boost::asio::awaitable<std::optional<bytes_codec::IoError>> socks5_connect(
    boost::asio::ip::tcp::socket& socket, const TargetAddress& target,
    const std::optional<ProxyCredentials>& credentials);

}  // namespace tov_common::proxy
