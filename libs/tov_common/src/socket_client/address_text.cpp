/*
 * Rewrites server address text, either moving its port by an offset or filling in the default
 * rendezvous port.
 */
#include "socket_client/address_text.h"

#include "websocket/server_address.h"

namespace tov_common::socket_client {

std::string shift_port(const std::string& address, std::int32_t offset) {
  const auto split = websocket::split_server_address(address);
  if (!split) return address;
  // The sum is formed in 64 bits before it is narrowed; port 21116 with offset -1 gives 21115.
  const auto port = static_cast<std::int32_t>(static_cast<std::int64_t>(split->second) + offset);
  return split->first + ":" + std::to_string(port);
}

std::string format_server_address(const std::string& address) {
  const std::string default_port = std::to_string(kDefaultRendezvousPort);
  if (websocket::is_ipv6_address(address)) {
    // A leading bracket marks text that is already in bracketed form.
    if (address.starts_with("[")) return address;
    return "[" + address + "]:" + default_port;
  }
  if (address.find(':') != std::string::npos) return address;
  return address + ":" + default_port;
}

}  // namespace tov_common::socket_client
