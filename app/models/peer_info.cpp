/*
 * Answers questions about the peer from the state held in PeerInfo, without changing it. Display
 * lookups check the index against the displays list before reading it and hand back copies, so a
 * later change of the list does not reach a caller's result. Platform questions look up a key in
 * platformAdditions and compare its type or value, so a missing or differently typed entry reads
 * as false, 0 or empty.
 */
#include "models/peer_info.h"

#include <cmath>

namespace models {

std::optional<Display> PeerInfo::tryGetDisplayIfNotAllDisplay(std::optional<int> display) const {
  // An absent argument takes currentDisplay, so while all displays are shown the index is -1 and
  // the result is none.
  const int index = display.value_or(currentDisplay);
  const auto& list = displays.items();
  if (list.empty() || index < 0 || static_cast<size_t>(index) >= list.size()) return std::nullopt;
  return list[static_cast<size_t>(index)];
}

std::optional<QRectF> PeerInfo::getDisplayRect(int display) const {
  const std::optional<Display> d = tryGetDisplayIfNotAllDisplay(display);
  if (!d) return std::nullopt;
  return QRectF(d->x, d->y, d->width, d->height);
}

namespace {

bool additionIsTrue(const nlohmann::json& additions, const char* key) {
  auto it = additions.find(key);
  return it != additions.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool Display::isOriginalResolution() const {
  // A scale below 1 counts as 1. An original width of 1280 at scale 1.5 needs a width of 1920.
  const double s = scale > 1.0 ? scale : 1.0;
  return width == static_cast<int>(std::round(originalWidth * s)) &&
         height == static_cast<int>(std::round(originalHeight * s));
}

std::string Resolution::toString() const {
  return "Resolution(" + std::to_string(width) + "," + std::to_string(height) + ")";
}

std::optional<Display> PeerInfo::tryGetDisplay() const {
  const auto& list = displays.items();
  if (list.empty()) return std::nullopt;
  // With -1 or a stale index display 0 stands in, so cursorEmbedded then reports the flag of
  // display 0.
  return isValidDisplay(currentDisplay) ? list[static_cast<size_t>(currentDisplay)] : list[0];
}

bool PeerInfo::cursorEmbedded() const {
  const std::optional<Display> d = tryGetDisplay();
  return d && d->cursorEmbedded;
}

std::vector<Display> PeerInfo::getCurDisplays() const {
  if (currentDisplay == -1) return displays.items();
  if (isValidDisplay(currentDisplay)) return {displays.items()[static_cast<size_t>(currentDisplay)]};
  return {};
}

double PeerInfo::scaleOfDisplay(int display) const {
  if (!isValidDisplay(display)) return 1.0;
  const double scale = displays.items()[static_cast<size_t>(display)].scale;
  return scale > 1.0 ? scale : 1.0;
}

bool PeerInfo::isWayland() const { return additionIsTrue(platformAdditions, "is_wayland"); }

bool PeerInfo::isHeadless() const { return additionIsTrue(platformAdditions, "headless"); }

bool PeerInfo::isInstalled() const {
  // The flag matters for Windows peers alone; other platforms count as installed even without it.
  return platform != "Windows" || additionIsTrue(platformAdditions, "is_installed");
}

int PeerInfo::amyuniVirtualDisplayCount() const {
  auto it = platformAdditions.find("amyuni_virtual_displays");
  return it != platformAdditions.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// A missing key yields JSON null, which equals no string.
bool PeerInfo::isAmyuniIdd() const { return platformAdditions.value("idd_impl", nlohmann::json()) == "amyuni_idd"; }

std::vector<int> PeerInfo::KestrioVirtualDisplays() const {
  std::vector<int> list;
  auto it = platformAdditions.find("kestrio_virtual_displays");
  if (it == platformAdditions.end() || !it->is_array()) return list;
  for (const auto& item : *it) {
    if (item.is_number_integer()) list.push_back(item.get<int>());
  }
  return list;
}

bool PeerInfo::isKestrioIdd() const { return platformAdditions.value("idd_impl", nlohmann::json()) == "kestrio_idd"; }

}  // namespace models
