#pragma once
// A device the core trusts after a second-factor check, as the core lists it.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace common {

struct TrustedDevice {
  std::vector<uint8_t> hwid;
  int64_t time = 0;  // when it was trusted, ms since the epoch
  std::string id;
  std::string name;
  std::string platform;

  bool operator==(const TrustedDevice&) const = default;

  // Throws nlohmann::json::exception for a missing key or a value of another type.
  static TrustedDevice fromJson(const nlohmann::json& json);
  // The devices of the core's JSON text, newest first; reading stops at the first fault, which goes to the
  // debug output, and keeps the devices read before it.
  static std::vector<TrustedDevice> parseList(const std::string& text);
  static QCoro::Task<std::vector<TrustedDevice>> get(engine::Engine& window);

  // Whole days left of the 90-day trust at nowMs, rounded to the nearest (a half up); "0" once run out.
  std::string daysRemaining(int64_t nowMs) const;
};

inline constexpr int64_t kTrustedDeviceLifetimeMs = 7776000000;

// The JSON text of hardware ids, an array of byte arrays, in the given order.
std::string hwidsJson(const std::vector<std::vector<uint8_t>>& hwids);

}  // namespace common
