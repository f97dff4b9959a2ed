#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/base64.h"

namespace tov_common::config {

// A remote device trusted after a two-factor check.
struct TrustedDevice {
  Bytes hwid;         // the key for removal
  std::int64_t time;  // when it was trusted, ms since the Unix epoch
  std::string id;
  std::string name;
  std::string platform;

  friend bool operator==(const TrustedDevice&, const TrustedDevice&) = default;
};

// Compact JSON array of device objects with the keys hwid (byte numbers), time, id, name,
// platform, in this order.
std::string trusted_devices_json(const std::vector<TrustedDevice>& devices);

// The list a JSON text holds; devices may also be five-element arrays and hwid a string.
// None when any device or anything after the list is unreadable.
std::optional<std::vector<TrustedDevice>> parse_trusted_devices(std::string_view json);

}  // namespace tov_common::config
