/*
 * Makes a device id as text, from the host name when the built-in settings allow it and otherwise
 * from a hardware address. A failed host name query is logged and falls through to auto_id, which
 * gives nothing when no address is usable.
 */
#include "config/device_id.h"

#include <algorithm>
#include <cstdint>

#include "config/log.h"
#include "config/settings_maps.h"
#include "lib/host_identity.h"

namespace tov_common::config {
namespace {

bool usable_address(const lib::HardwareAddress& address) {
  return address.size() == 6 &&
         std::any_of(address.begin(), address.end(), [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace

std::optional<std::string> generate_id() {
  if (setting_flag(builtin_settings(), "allow-hostname-as-id")) {
    auto host = lib::query_host_name();
    if (host.value) {
      std::replace(host.value->begin(), host.value->end(), ' ', '-');
      return host.value;
    }
    TOV_LOG(kConfigTarget, warn, "Failed to get hostname, \"{}\", fallback to auto id", host.error);
  }
  return auto_id();
}

std::optional<std::string> auto_id() {
  const auto addresses = lib::query_hardware_addresses();
  if (!addresses.value) return std::nullopt;
  const auto found = std::find_if(addresses.value->begin(), addresses.value->end(), usable_address);
  if (found == addresses.value->end()) return std::nullopt;
  const lib::HardwareAddress& m = *found;
  // The low 29 bits of the address's last four bytes form the id, so it stays below 536870912. For
  // 00:11:22:33:44:55, 0x22 & 0x1F is 0x02, which gives 0x02334455, or "36914261".
  const std::uint32_t id = (static_cast<std::uint32_t>(m[2] & 0x1F) << 24) |
                           (static_cast<std::uint32_t>(m[3]) << 16) |
                           (static_cast<std::uint32_t>(m[4]) << 8) | m[5];
  TOV_LOG(kConfigTarget, info, "Generated id {}", id);
  return std::to_string(id);
}

}  // namespace tov_common::config
