/*
 * Turns the core's JSON list of trusted devices into sorted structs and computes how long each
 * trust still lasts. The path is get, which fetches the text, then parseList, which feeds each
 * element to fromJson and sorts the result. In the other direction, hwidsJson writes hardware ids
 * back as JSON text.
 */
#include "common/widgets/dialog/trusted_device.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "models/platform_model.h"

namespace common {

namespace {

constexpr int64_t kDayMs = 86400000;

}  // namespace

TrustedDevice TrustedDevice::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw nlohmann::json::type_error::create(302, "a trusted device is not an object", &json);
  TrustedDevice device;
  const nlohmann::json& hwid = json.at("hwid");
  if (!hwid.is_array()) throw nlohmann::json::type_error::create(302, "hwid is not an array", &hwid);
  for (const auto& byte : hwid) {
    // The range is tested on the 64-bit value before the cast to uint8_t, which would turn 256
    // into 0 and yield a different id.
    if (!byte.is_number_integer() || byte.get<int64_t>() < 0 || byte.get<int64_t>() > 255) {
      throw nlohmann::json::type_error::create(302, "a hwid byte is not a number from 0 to 255", &byte);
    }
    device.hwid.push_back(static_cast<uint8_t>(byte.get<int>()));
  }
  device.time = json.at("time").get<int64_t>();
  device.id = json.at("id").get<std::string>();
  device.name = json.at("name").get<std::string>();
  device.platform = json.at("platform").get<std::string>();
  return device;
}

std::vector<TrustedDevice> TrustedDevice::parseList(const std::string& text) {
  std::vector<TrustedDevice> devices;
  if (text.empty()) return devices;
  try {
    const nlohmann::json list = nlohmann::json::parse(text);
    if (list.is_array()) {
      for (const auto& element : list) devices.push_back(fromJson(element));
    }
  } catch (const nlohmann::json::exception& error) {
    qDebug() << "failed to read the trusted devices:" << error.what();
  }
  // This also runs after a caught fault, so a partial list is sorted too. Devices with equal times
  // keep the core's order.
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.time > b.time; });
  return devices;
}

QCoro::Task<std::vector<TrustedDevice>> TrustedDevice::get(engine::Engine& window) {
  std::string text = co_await models::platformFFI(window).ffiBind().mainGetTrustedDevices();
  co_return parseList(text);
}

std::string TrustedDevice::daysRemaining(int64_t nowMs) const {
  const int64_t left = time + kTrustedDeviceLifetimeMs - nowMs;
  // Without this exit a trust that ran out a day ago would give "-1".
  if (left < 0) return "0";
  // With 129600000 ms left, 1.5 days plus 0.5 floors to "2"; with 36000000 ms left, about 0.42
  // plus 0.5 floors to "0".
  return std::to_string(static_cast<int64_t>(std::floor(static_cast<double>(left) / kDayMs + 0.5)));
}

std::string hwidsJson(const std::vector<std::vector<uint8_t>>& hwids) {
  nlohmann::json list = nlohmann::json::array();
  // Each id becomes an array of numbers: {1, 2} and {3} give "[[1,2],[3]]", and no ids give "[]".
  for (const auto& hwid : hwids) list.push_back(hwid);
  return list.dump();
}

}  // namespace common
