#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "proxy/parsed_proxy.h"
#include "proxy/target_address.h"
#include "stream/result.h"
#include "tcp/tunnel_stream.h"

namespace tov_common::proxy {

inline constexpr std::size_t kMaxResponseHeaderLength = 4096;

// The CONNECT request, with Basic authorisation only when credentials are given.
std::string http_connect_request(const std::string& host, std::uint16_t port,
                                 const std::optional<ProxyCredentials>& credentials);

// Asks the proxy for a tunnel to target; only status 200 opens it. Bytes the proxy sent behind
// its answer are the first bytes read from the returned stream. No time-out of its own.
boost::asio::awaitable<stream::Result<tcp::TunnelStream, ProxyConnectError>> http_connect_handshake(
    tcp::TunnelStream stream, const ParsedProxy& proxy, const TargetAddress& target);

}  // namespace tov_common::proxy
