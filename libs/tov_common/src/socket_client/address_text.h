#pragma once

#include <cstdint>
#include <string>

namespace tov_common::socket_client {

inline constexpr std::int32_t kDefaultRendezvousPort = 21116;

// The address with its port moved by offset; unchanged when it has no usable port.
std::string shift_port(const std::string& address, std::int32_t offset);

// The address with ":21116" added when it names no port (a bare IPv6 literal gets brackets).
std::string format_server_address(const std::string& address);

}  // namespace tov_common::socket_client
