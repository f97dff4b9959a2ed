#pragma once
// Relative mouse motion in whole pixels: fractions wait for later moves, and one step never exceeds 10000.
#include <optional>

namespace utils {

struct RelativeMouseDelta {
  int x = 0;
  int y = 0;
  bool operator==(const RelativeMouseDelta&) const = default;
};

struct RelativeMouseAccumulator {
  double x = 0;
  double y = 0;

  // The whole part of the motion so far, or none while both parts are under one pixel.
  std::optional<RelativeMouseDelta> add(double dx, double dy);
  void reset() { x = y = 0; }
};

}  // namespace utils
