/*
 * Rewrites a server address as a WebSocket URL by comparing its port with the rendezvous port. IP
 * literals get an explicit shifted port, while names get a path and the scheme's default port.
 */
#include "websocket/websocket_endpoint.h"

#include "config/options.h"
#include "config/rendezvous.h"
#include "websocket/server_address.h"

namespace tov_common::websocket {

std::string websocket_endpoint(const std::string& address) {
  if (config::lookup_option("allow-websocket") != "Y") return address;
  if (address.empty()) return {};
  if (address.starts_with("ws://") || address.starts_with("wss://")) return address;
  const auto split = split_server_address(address);
  if (!split) return address;
  const auto& [host, port] = *split;

  const auto rendezvous = split_server_address(config::get_rendezvous_server());
  const std::int32_t rendezvous_port = rendezvous ? rendezvous->second : config::kRendezvousPort;
  // Signed 32-bit port arithmetic that wraps rather than overflow.
  auto shifted = [port = port](std::int64_t by) { return static_cast<std::int32_t>(port + by); };
  // With a rendezvous port of 1000, ports 1000 and 999 both lead to 1002 and the rendezvous path,
  // while 1001 leads to 1003 and the relay path.
  std::int32_t target_port = shifted(2);
  const char* path = kRelayPath;
  if (port == rendezvous_port) {
    path = kRendezvousPath;
  } else if (port == rendezvous_port - 1) {
    target_port = shifted(3);
    path = kRendezvousPath;
  }

  // The full address is tested, as both patterns allow a port after the literal.
  if (is_ipv4_address(address) || is_ipv6_address(address)) {
    return "ws://" + host + ":" + std::to_string(target_port);
  }
  const char* scheme = config::lookup_option("api-server").starts_with("https") ? "wss" : "ws";
  return std::string(scheme) + "://" + host + path;
}

}  // namespace tov_common::websocket
