#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tov_common::websocket {

// host:port, a.b.c.d:port or [IPv6]:port; the host of a bracketed literal keeps its brackets.
// None without a port, for more than one ":" outside brackets, or a port that is not above 0.
std::optional<std::pair<std::string, std::int32_t>> split_server_address(const std::string& address);

// A dotted quad with octets 0-255 and an optional ":port".
bool is_ipv4_address(const std::string& text);
// A bare IPv6 literal, or a bracketed one followed by ":port".
bool is_ipv6_address(const std::string& text);

}  // namespace tov_common::websocket
