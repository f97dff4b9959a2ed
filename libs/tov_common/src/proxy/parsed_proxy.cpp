/*
 * Turns proxy text into the form the connect paths use, and renders hosts and endpoints back to
 * text. The text is first read into an intermediate URL with a normalised scheme, host and port,
 * and the scheme then decides the proxy kind. HTTP and HTTPS proxies keep their host as text,
 * whereas a SOCKS5 host becomes an endpoint during parsing, which may block in the resolver. The
 * helpers at the end rely on the address format made here: IPv6 in brackets, and a port only where
 * it differs from the default.
 */
#include "proxy/parsed_proxy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "tcp/system_resolver.h"

namespace tov_common::proxy {

namespace {

namespace urls = boost::urls;
using boost::asio::ip::tcp;
using tov_common::tcp::NameResolver;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_special(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The URL as the URL standard reads it: scheme and special hosts lower-cased, default ports
// dropped, a port within 16 bits and a host present.
struct ProxyUrl {
  std::string scheme;
  std::string host;  // serialised: IPv6 in brackets
  bool host_is_ipv6 = false;
  std::optional<std::uint16_t> port;
  std::optional<ProxyCredentials> credentials;
};

ProxyConnectError parse_error(std::string text) {
  return ProxyConnectError::with_text(ProxyErrorKind::UrlParseScheme, std::move(text));
}

// The error kind matters to the caller: parse_proxy_url retries after UrlParseScheme, but takes
// UrlBadScheme as final.
stream::Result<ProxyUrl, ProxyConnectError> read_url(const std::string& text) {
  const auto parsed = urls::parse_uri(text);
  if (!parsed) return parse_error(parsed.error().message());
  urls::url url(*parsed);
  url.normalize_scheme();
  ProxyUrl result;
  result.scheme = std::string(url.scheme());

  if (url.has_port() && !url.port().empty()) {
    const auto digits = url.port();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value > 65535) {
      return parse_error("invalid port number");
    }
    result.port = static_cast<std::uint16_t>(value);
  }

  const bool special = is_special(result.scheme);
  switch (url.host_type()) {
    case urls::host_type::ipv6:
      // The brackets keep the colons of the literal apart from a ":port" appended later;
      // split_host_port takes them off again.
      result.host = "[" + url.host_ipv6_address().to_string() + "]";
      result.host_is_ipv6 = true;
      break;
    case urls::host_type::ipvfuture:
      return parse_error("invalid IPv6 address");
    case urls::host_type::ipv4:
    case urls::host_type::name:
      result.host = std::string(url.encoded_host());
      // Hosts of other schemes, socks5 among them, keep their case.
      if (special) result.host = lower(result.host);
      break;
    case urls::host_type::none:
      break;
  }
  if (special && url.has_authority() && result.host.empty()) return parse_error("empty host");
  // Text such as "localhost:1080" ends here: it is a valid URI with scheme "localhost" and path
  // "1080", but has no authority.
  if (!url.has_authority() || result.host.empty()) {
    return ProxyConnectError::with_text(ProxyErrorKind::UrlBadScheme, std::string(url.buffer()));
  }
  if ((result.scheme == "http" && result.port == kHttpDefaultPort) ||
      (result.scheme == "https" && result.port == kHttpsDefaultPort)) {
    result.port.reset();
  }
  // A user name without a password yields no credentials at all.
  if (url.has_password() && !url.encoded_password().empty()) {
    result.credentials =
        ProxyCredentials{std::string(url.encoded_user()), std::string(url.encoded_password())};
  }
  return result;
}

// An address literal is used directly and never reaches the resolver. For a name, the first
// endpoint found is taken and the others are ignored.
stream::Result<tcp::endpoint, ProxyConnectError> socks_endpoint(const ProxyUrl& url,
                                                                std::uint64_t timeout_ms,
                                                                const NameResolver& resolver) {
  const std::uint16_t port = url.port.value_or(kSocks5DefaultPort);
  // make_address does not accept brackets, so "[::1]" is cut to "::1".
  const std::string literal = url.host_is_ipv6 ? url.host.substr(1, url.host.size() - 2) : url.host;
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(literal, error);
  if (!error) return tcp::endpoint(address, port);
  auto found = tov_common::tcp::resolve_within(resolver, url.host, port, timeout_ms);
  if (!found) return ProxyConnectError::io_error(std::move(found).error());
  if (found->empty()) return parse_error("empty host");
  return found->front();
}

}  // namespace

stream::Result<ParsedProxy, ProxyConnectError> parse_proxy_url(const std::string& text,
                                                              std::uint64_t timeout_ms) {
  return parse_proxy_url(text, timeout_ms, tov_common::tcp::resolve_blocking);
}

stream::Result<ParsedProxy, ProxyConnectError> parse_proxy_url(const std::string& text,
                                                              std::uint64_t timeout_ms,
                                                              const NameResolver& resolver) {
  auto url = read_url(text);
  if (!url && url.error().kind == ProxyErrorKind::UrlParseScheme) url = read_url("socks5://" + text);
  if (!url) return std::move(url).error();

  ParsedProxy proxy;
  proxy.timeout_ms = timeout_ms;
  if (url->scheme == "http" || url->scheme == "https") {
    proxy.kind = url->scheme == "http" ? ProxyKind::Http : ProxyKind::Https;
    // The name stays unresolved here, and socks_address keeps its default value.
    proxy.address = url->host;
    if (url->port) proxy.address += ":" + std::to_string(*url->port);
  } else if (url->scheme == "socks5") {
    proxy.kind = ProxyKind::Socks5;
    auto endpoint = socks_endpoint(*url, timeout_ms, resolver);
    if (!endpoint) return std::move(endpoint).error();
    proxy.socks_address = *endpoint;
  } else {
    // The error carries just the scheme, for example "ftp", not the whole URL.
    return ProxyConnectError::with_text(ProxyErrorKind::UrlBadScheme, url->scheme);
  }
  if (url->credentials) set_credentials(proxy, url->credentials->username, url->credentials->password);
  return proxy;
}

void set_credentials(ParsedProxy& proxy, const std::string& username, const std::string& password) {
  proxy.credentials = ProxyCredentials{username, password};
}

// "[::1]:8080" gives "::1" and "8080", and "[::1]" gives no port. Outside brackets the first colon
// separates the port, so an IPv6 literal must come in brackets. The port is returned as text,
// without a check that it is a number.
HostPort split_host_port(const std::string& address) {
  if (address.starts_with("[")) {
    const std::size_t close = address.find(']');
    if (close == std::string::npos) return {address.substr(1), std::nullopt};
    HostPort parts{address.substr(1, close - 1), std::nullopt};
    if (address.compare(close, 2, "]:") == 0) parts.port = address.substr(close + 2);
    return parts;
  }
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos) return {address, std::nullopt};
  return {address.substr(0, colon), address.substr(colon + 1)};
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string host =
      address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// For SOCKS5 this is the numeric address found while parsing, not the name given in the URL.
std::string proxy_host(const ParsedProxy& proxy) {
  if (proxy.kind == ProxyKind::Socks5) return proxy.socks_address.address().to_string();
  return split_host_port(proxy.address).host;
}

std::string proxy_host_port(const ParsedProxy& proxy) {
  if (proxy.kind == ProxyKind::Socks5) return endpoint_text(proxy.socks_address);
  // An address with a port is already in the wanted form. Otherwise the kind alone decides the
  // default, and IPv6 brackets are still in place for the appended port.
  if (split_host_port(proxy.address).port) return proxy.address;
  const std::uint16_t port = proxy.kind == ProxyKind::Http ? kHttpDefaultPort : kHttpsDefaultPort;
  return proxy.address + ":" + std::to_string(port);
}

}  // namespace tov_common::proxy
