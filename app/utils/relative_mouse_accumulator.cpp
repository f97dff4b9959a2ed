/*
 * Sums fractional mouse motion, hands out whole pixels and carries the remainder into the next
 * call.
 */
#include "utils/relative_mouse_accumulator.h"

#include <algorithm>
#include <cmath>

namespace utils {

namespace {

constexpr double kMaxStep = 10000;

}  // namespace

std::optional<RelativeMouseDelta> RelativeMouseAccumulator::add(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;  // no motion can be taken from it
  x += dx;
  y += dy;
  double ix = std::trunc(x), iy = std::trunc(y);
  if (ix == 0 && iy == 0) return std::nullopt;
  // Motion beyond the limit is kept, not lost: 25000 yields 10000 and leaves 15000 for later
  // calls.
  ix = std::clamp(ix, -kMaxStep, kMaxStep);
  iy = std::clamp(iy, -kMaxStep, kMaxStep);
  x -= ix;
  y -= iy;
  return RelativeMouseDelta{static_cast<int>(ix), static_cast<int>(iy)};
}

}  // namespace utils
