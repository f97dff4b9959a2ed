#pragma once
// The pointer router: handlers registered for a pointer receive its events, each with the transform to
// local coordinates it registered with.
#include <QTransform>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/widgets/gestures/pointer_event.h"

namespace gestures {

using PointerRoute = std::function<void(const PointerEvent&)>;

class PointerRouter {
 public:
  // Answers an id for removeRoute.
  std::uint64_t addRoute(int pointer, PointerRoute route, QTransform transform = {});
  void removeRoute(int pointer, std::uint64_t id);
  // Routes added while an event is delivered get the next one; routes removed meanwhile get nothing more.
  void route(const PointerEvent& event);
  bool hasRoutes(int pointer) const { return routes_.count(pointer) != 0; }

 private:
  struct Entry {
    std::uint64_t id;
    PointerRoute route;
    QTransform transform;
  };
  std::map<int, std::vector<Entry>> routes_;
  std::uint64_t nextId_ = 1;
};

}  // namespace gestures
