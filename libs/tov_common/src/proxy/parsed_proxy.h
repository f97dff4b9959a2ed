#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "proxy/proxy_error.h"
#include "stream/result.h"
#include "tcp/system_resolver.h"

namespace tov_common::proxy {

inline constexpr std::uint16_t kSocks5DefaultPort = 1080;
inline constexpr std::uint16_t kHttpDefaultPort = 80;
inline constexpr std::uint16_t kHttpsDefaultPort = 443;

enum class ProxyKind { Http, Https, Socks5 };

struct ProxyCredentials {
  std::string username;
  std::string password;
};

// A proxy URL as the connect paths use it. Http and Https keep the address text (host as the
// URL parser serialises it, ":port" only for a non-default port); Socks5 the resolved address.
struct ParsedProxy {
  ProxyKind kind = ProxyKind::Socks5;
  std::string address;
  boost::asio::ip::tcp::endpoint socks_address;
  std::optional<ProxyCredentials> credentials;
  std::uint64_t timeout_ms = 0;
};

// Parses the proxy text, with "socks5://" in front when it is no URL by itself. A SOCKS5 host
// name is resolved at once with the system resolver, blocking for at most timeout_ms.
stream::Result<ParsedProxy, ProxyConnectError> parse_proxy_url(const std::string& text,
                                                              std::uint64_t timeout_ms);
// The same with the given resolver for the SOCKS5 host name.
stream::Result<ParsedProxy, ProxyConnectError> parse_proxy_url(const std::string& text,
                                                              std::uint64_t timeout_ms,
                                                              const tcp::NameResolver& resolver);

void set_credentials(ParsedProxy& proxy, const std::string& username, const std::string& password);

// The host, an IPv6 literal without brackets.
std::string proxy_host(const ParsedProxy& proxy);
// host:port, with the kind's default port when the address has none.
std::string proxy_host_port(const ParsedProxy& proxy);

// Host part and port part of an address text; "[v6]:port" has the literal between brackets.
struct HostPort {
  std::string host;
  std::optional<std::string> port;
};
HostPort split_host_port(const std::string& address);

// The endpoint as "a.b.c.d:port" or "[v6]:port".
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace tov_common::proxy
