#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <boost/asio/ip/tcp.hpp>

#include "proxy/proxy_error.h"
#include "stream/result.h"

namespace tov_common::proxy {

struct DomainTarget {
  std::string domain;  // at most 255 bytes
  std::uint16_t port = 0;
};

// Where a proxy is asked to connect: an IP socket address or a domain name with a port.
using TargetAddress = std::variant<boost::asio::ip::tcp::endpoint, DomainTarget>;

inline constexpr std::size_t kMaxDomainLength = 255;

// "a.b.c.d:port", "[v6]:port", or "domain:port" split at the last colon.
stream::Result<TargetAddress, ProxyConnectError> parse_target_address(const std::string& text);

// Host and port as a CONNECT request writes them: an IPv6 address in brackets.
std::pair<std::string, std::uint16_t> target_host_port(const TargetAddress& target);

}  // namespace tov_common::proxy
