/*
 * Splits server addresses into host and port and recognises IP literals by pattern.
 * split_server_address tests for IPv6 first, since the colons inside such a literal would break
 * the plain split at ":". Both ways then go through split_at, which insists on exactly one
 * separator and a valid port.
 */
#include "websocket/server_address.h"

#include <charconv>
#include <regex>
#include <string_view>
#include <vector>

namespace tov_common::websocket {

namespace {

const std::regex& ipv4_pattern() {
  static const std::regex pattern(
      R"(^(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.)"
      R"((?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(:\d+)?$)");
  return pattern;
}

const std::regex& ipv6_pattern() {
  static const std::regex pattern(
      R"(^((([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4})|(\[([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4}\]:\d+))$)");
  return pattern;
}

// Empty pieces are kept, so ":80" gives "" and "80", and text without the separator comes back as
// one piece.
std::vector<std::string_view> split_all(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t found = text.find(separator, start);
    if (found == std::string_view::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// A signed 32-bit decimal with an optional leading "+", above 0.
std::optional<std::int32_t> positive_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // std::from_chars takes a minus sign but no plus, so one "+" is stripped above and a second sign
  // is refused here.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::int32_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be digits: "80a" stops early and 2147483648 is out of range, so both give
  // none.
  if (error != std::errc{} || end != text.data() + text.size() || port <= 0) return std::nullopt;
  return port;
}

// host_suffix puts back what the separator took from the host: "[fe80::1]:21" splits at "]:" into
// "[fe80::1" and "21", and the "]" is added again.
std::optional<std::pair<std::string, std::int32_t>> split_at(const std::string& address,
                                                             std::string_view separator,
                                                             std::string_view host_suffix) {
  const auto pieces = split_all(address, separator);
  if (pieces.size() != 2) return std::nullopt;
  const auto port = positive_port(pieces[1]);
  if (!port) return std::nullopt;
  return std::pair{std::string(pieces[0]) + std::string(host_suffix), *port};
}

}  // namespace

bool is_ipv4_address(const std::string& text) { return std::regex_match(text, ipv4_pattern()); }

bool is_ipv6_address(const std::string& text) { return std::regex_match(text, ipv6_pattern()); }

std::optional<std::pair<std::string, std::int32_t>> split_server_address(const std::string& address) {
  if (is_ipv6_address(address)) {
    // An IPv6 literal without brackets matches the pattern only without a port, so there is
    // nothing to split.
    if (!address.starts_with("[")) return std::nullopt;
    return split_at(address, "]:", "]");
  }
  if (address.find(':') == std::string::npos) return std::nullopt;
  return split_at(address, ":", "");
}

}  // namespace tov_common::websocket
