/*
 * Turns the text of a connect target into an IP endpoint or a domain with a port, and such a
 * target back into host and port. Parsing tries a literal socket address first and falls back to a
 * domain split, so text that fails as an address can still pass as a domain. No name is looked up
 * here.
 */
#include "proxy/target_address.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace tov_common::proxy {

namespace {

using boost::asio::ip::tcp;

ProxyConnectError target_error(std::string message) {
  return ProxyConnectError::with_text(ProxyErrorKind::TargetParseError, std::move(message));
}

// A decimal 16-bit port; a leading "+" only where allowed.
std::optional<std::uint16_t> parse_port(std::string_view text, bool allow_plus) {
  // One sign is dropped at most: "+80" gives 80, while "++80" still starts with a sign and is
  // refused below.
  if (allow_plus && text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Stopping early or leaving the 16-bit range both refuse the text: "80x" ends before the x, and
  // "65536" is out of range.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return port;
}

std::optional<tcp::endpoint> socket_address(const std::string& text) {
  boost::system::error_code error;
  if (text.starts_with("[")) {
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    const auto address = boost::asio::ip::make_address_v6(text.substr(1, close - 1), error);
    const auto port = parse_port(std::string_view(text).substr(close + 2), false);
    if (error || !port) return std::nullopt;
    return tcp::endpoint(address, *port);
  }
  // The first colon is enough for IPv4. Unbracketed "::1:80" leaves an empty host here, fails, and
  // then becomes the domain "::1" with port 80.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto address = boost::asio::ip::make_address_v4(text.substr(0, colon), error);
  const auto port = parse_port(std::string_view(text).substr(colon + 1), false);
  if (error || !port) return std::nullopt;
  return tcp::endpoint(address, *port);
}

}  // namespace

stream::Result<TargetAddress, ProxyConnectError> parse_target_address(const std::string& text) {
  if (auto address = socket_address(text)) return TargetAddress(*address);
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return target_error("invalid socket address: missing port");
  const auto port = parse_port(std::string_view(text).substr(colon + 1), true);
  if (!port) return target_error("invalid port value");
  std::string domain = text.substr(0, colon);
  // The limit counts bytes, not characters, and matches the one-byte length field that SOCKS5 puts
  // before a domain.
  if (domain.size() > kMaxDomainLength) return target_error("domain name is too long");
  return TargetAddress(DomainTarget{std::move(domain), *port});
}

std::pair<std::string, std::uint16_t> target_host_port(const TargetAddress& target) {
  if (const auto* domain = std::get_if<DomainTarget>(&target)) return {domain->domain, domain->port};
  const auto& endpoint = std::get<tcp::endpoint>(target);
  const auto address = endpoint.address();
  return {address.is_v6() ? "[" + address.to_string() + "]" : address.to_string(),
          endpoint.port()};
}

}  // namespace tov_common::proxy
