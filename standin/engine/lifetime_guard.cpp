/*
 * Records a coroutine's owners without keeping them alive, and answers whether they all still
 * exist.
 */
#include "engine/lifetime_guard.h"

#include <algorithm>

#include "engine/engine.h"

namespace engine {

void LifetimeGuard::watch(const QObject* object) { objects_.emplace_back(object); }

void LifetimeGuard::watch(Engine& window) { objects_.emplace_back(&window); }

// A guard that watches nothing counts as alive, since both checks pass on empty lists.
bool LifetimeGuard::alive() const {
  return std::ranges::all_of(objects_, [](const QPointer<const QObject>& object) { return !object.isNull(); }) &&
         std::ranges::all_of(weak_, [](const std::function<bool()>& lives) { return lives(); });
}

}  // namespace engine
