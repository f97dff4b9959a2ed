#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "proxy/parsed_proxy.h"
#include "proxy/target_address.h"
#include "stream/result.h"
#include "tcp/tunnel_stream.h"
#include "tls/tls_type.h"

namespace tov_common::proxy {

// What every attempt at one HTTPS proxy needs; proxy and target belong to the caller.
struct HttpsProxyRequest {
  boost::asio::ip::tcp::endpoint local;
  boost::asio::ip::tcp::endpoint proxy_address;
  const ParsedProxy& proxy;
  const TargetAddress& target;
  std::string proxy_url;
};

using TunnelResult = stream::Result<tcp::TunnelStream, bytes_codec::IoError>;

// One attempt over the system TLS stack; records NativeTls on success.
boost::asio::awaitable<TunnelResult> connect_https_proxy(
    std::optional<boost::asio::ip::tcp::socket> open, const HttpsProxyRequest& request,
    tls::AcceptInvalid accept_invalid);

// The portable attempt and its fallbacks: accepting invalid certificates when undecided, then
// the system TLS stack unless the kind was remembered. Records what worked.
boost::asio::awaitable<TunnelResult> connect_https_proxy_portable(
    std::optional<boost::asio::ip::tcp::socket> open, const HttpsProxyRequest& request,
    bool kind_was_remembered, tls::AcceptInvalid accept_invalid,
    tls::AcceptInvalid initial_accept_invalid);

}  // namespace tov_common::proxy
