#include "models/peer_info.h"

namespace models {

std::optional<Display> PeerInfo::tryGetDisplayIfNotAllDisplay(std::optional<int> display) const {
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

bool PeerInfo::isWayland() const {
  auto it = platformAdditions.find("is_wayland");
  return it != platformAdditions.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace models
