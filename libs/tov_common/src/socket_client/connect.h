#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "proxy/parsed_proxy.h"
#include "proxy/proxy_error.h"
#include "stream/result.h"
#include "stream/transport_stream.h"

namespace tov_common::socket_client {

struct ConnectedStream {
  stream::TransportStream stream;
  boost::asio::ip::tcp::endpoint local_address;
};

// A framed TCP stream to target ("host:port"), through the configured proxy when there is
// one, else directly to each resolved address in turn. Each waiting step gets timeout_ms.
boost::asio::awaitable<stream::Result<ConnectedStream, bytes_codec::IoError>> connect_via_proxy(
    std::string target, std::optional<boost::asio::ip::tcp::endpoint> local, std::uint64_t timeout_ms);

// A WebSocket stream when the WebSocket option turns the address into a URL, else connect_via_proxy.
boost::asio::awaitable<stream::Result<stream::TransportStream, bytes_codec::IoError>>
connect_rendezvous_server(std::string address, std::uint64_t timeout_ms);

// The proxy's socket address (a blocking look-up for Http and Https).
stream::Result<boost::asio::ip::tcp::endpoint, proxy::ProxyConnectError> resolve_address(
    const proxy::ParsedProxy& proxy);

// host[:port] with default_port when the port part is absent or no 16-bit number.
stream::Result<boost::asio::ip::tcp::endpoint, proxy::ProxyConnectError> resolve_host_port(
    const std::string& address, std::uint16_t default_port);

}  // namespace tov_common::socket_client
