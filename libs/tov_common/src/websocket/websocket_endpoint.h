#pragma once

#include <string>

namespace tov_common::websocket {

inline constexpr const char* kRendezvousPath = "/ws/id";
inline constexpr const char* kRelayPath = "/ws/relay";

// The WebSocket URL of a server address while "allow-websocket" is "Y"; otherwise, and for
// every address that cannot be rewritten, the address unchanged.
std::string websocket_endpoint(const std::string& address);

}  // namespace tov_common::websocket
