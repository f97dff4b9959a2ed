/*
 * Keeps one optional interval for the whole process behind a mutex; the getter answers none until
 * a value has been set.
 */
#include "macos/foundation/ns_event.h"

#include <mutex>

namespace macos::foundation {
namespace {
std::mutex interval_mutex;
std::optional<double> interval;
}  // namespace

std::optional<double> ns_event_double_click_interval() {
  std::lock_guard lock(interval_mutex);
  return interval;
}

void set_ns_event_double_click_interval(std::optional<double> seconds) {
  std::lock_guard lock(interval_mutex);
  interval = seconds;
}

}  // namespace macos::foundation
