/*
 * Converts the trusted-device list to JSON text and back, strictly on the way in: one unreadable
 * device fails the whole list, so a caller never gets part of it. Parsing runs with a callback
 * that spots repeated fields while the text is read, then each element is reduced to five value
 * pointers in a fixed order, whether it was an object or an array, and one shared routine checks
 * their types.
 */
#include "config/trusted_devices_json.h"

#include <array>
#include <functional>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace tov_common::config {
namespace {

using nlohmann::json;

// The order is a contract: position i here is element i of the array form and fields[i] in
// device_from.
constexpr std::array<std::string_view, 5> kFieldNames{"hwid", "time", "id", "name", "platform"};

bool is_field_name(std::string_view key) {
  for (const auto name : kFieldNames) {
    if (name == key) return true;
  }
  return false;
}

// Notes whether a device object directly inside the top-level array repeats a field, which
// the parsed value no longer shows.
class RepeatedFieldDetector {
 public:
  bool found() const { return found_; }

  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    // Depth counts the enclosing containers: a device object in the top-level array starts at
    // depth 1 and its keys arrive at depth 2. Keys of deeper objects come at 3 or more and are
    // ignored, and clearing at each start lets two devices both have an id.
    if (event == json::parse_event_t::object_start && depth == 1) seen_.clear();
    if (event == json::parse_event_t::key && depth == 2) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_field_name(key) && !seen_.insert(key).second) found_ = true;
    }
    return true;
  }

 private:
  std::set<std::string> seen_;
  bool found_ = false;
};

std::optional<Bytes> read_hwid(const json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return Bytes(text.begin(), text.end());
  }
  if (!value.is_array()) return std::nullopt;
  Bytes bytes;
  for (const auto& element : value) {
    // Refuses -1, 1.5 and 256 alike, so the narrowing cast below cannot change a value.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

std::optional<std::int64_t> read_time(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 9223372036854775808 is refused here; a plain cast would turn it into a negative time.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> read_text(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// The device from its five field values in field order.
std::optional<TrustedDevice> device_from(const std::array<const json*, 5>& fields) {
  auto hwid = read_hwid(*fields[0]);
  const auto time = read_time(*fields[1]);
  auto id = read_text(*fields[2]);
  auto name = read_text(*fields[3]);
  auto platform = read_text(*fields[4]);
  if (!hwid || !time || !id || !name || !platform) return std::nullopt;
  return TrustedDevice{std::move(*hwid), *time, std::move(*id), std::move(*name),
                       std::move(*platform)};
}

std::optional<TrustedDevice> read_device(const json& value) {
  std::array<const json*, 5> fields{};
  if (value.is_array()) {
    if (value.size() != fields.size()) return std::nullopt;
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto found = value.find(kFieldNames[i]);
      // A missing field fails the device, while keys outside kFieldNames are ignored.
      if (found == value.end()) return std::nullopt;
      fields[i] = &*found;
    }
  } else {
    return std::nullopt;
  }
  return device_from(fields);
}

}  // namespace

std::string trusted_devices_json(const std::vector<TrustedDevice>& devices) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& device : devices) {
    list.push_back(nlohmann::ordered_json::object({{"hwid", device.hwid},
                                                   {"time", device.time},
                                                   {"id", device.id},
                                                   {"name", device.name},
                                                   {"platform", device.platform}}));
  }
  // With the replace handler, invalid UTF-8 in a text field becomes U+FFFD; the default handler
  // would throw.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::vector<TrustedDevice>> parse_trusted_devices(std::string_view text) {
  RepeatedFieldDetector repeated;
  // std::ref makes the parser call this very detector; a copy would keep found_ to itself. The
  // last argument turns a syntax error into a discarded value instead of an exception.
  const json parsed = json::parse(text.begin(), text.end(), std::ref(repeated), false);
  if (parsed.is_discarded() || repeated.found() || !parsed.is_array()) return std::nullopt;
  std::vector<TrustedDevice> devices;
  for (const auto& value : parsed) {
    auto device = read_device(value);
    if (!device) return std::nullopt;
    devices.push_back(std::move(*device));
  }
  return devices;
}

}  // namespace tov_common::config
