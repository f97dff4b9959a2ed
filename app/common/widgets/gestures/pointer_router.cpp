/*
 * Keeps a list of handlers per pointer and delivers each event in the order they were added.
 * Handlers may add or remove routes during delivery.
 */
#include "common/widgets/gestures/pointer_router.h"

#include <algorithm>

namespace gestures {

std::uint64_t PointerRouter::addRoute(int pointer, PointerRoute route, QTransform transform) {
  const std::uint64_t id = nextId_++;
  routes_[pointer].push_back({id, std::move(route), transform});
  return id;
}

void PointerRouter::removeRoute(int pointer, std::uint64_t id) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  std::erase_if(it->second, [id](const Entry& entry) { return entry.id == id; });
  // Dropping the empty list keeps hasRoutes correct.
  if (it->second.empty()) routes_.erase(it);
}

void PointerRouter::route(const PointerEvent& event) {
  auto it = routes_.find(event.pointer);
  if (it == routes_.end()) return;
  const std::vector<Entry> snapshot = it->second;
  for (const Entry& entry : snapshot) {
    // Looked up again for each handler, as the previous one may have erased the list. If route 1
    // of 1, 2 and 3 removes 2, only 3 still gets the event.
    auto now = routes_.find(event.pointer);
    if (now == routes_.end()) return;
    const bool present = std::any_of(now->second.begin(), now->second.end(),
                                     [&](const Entry& e) { return e.id == entry.id; });
    if (!present) continue;
    PointerEvent local = event;
    local.transform = entry.transform;
    entry.route(local);
  }
}

}  // namespace gestures
