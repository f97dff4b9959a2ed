#include "utils/freed_memory.h"

#include <malloc.h>

#include <memory>

#include "engine/engine.h"
#include "engine/ui_tasks.h"

namespace utils {

namespace {

constexpr std::chrono::milliseconds kSettle(1000);

struct PendingRelease {
  std::unique_ptr<engine::PeriodicTimer> timer;
};

}  // namespace

void releaseFreedMemorySoon(engine::Engine& window) {
  engine::Engine* w = &window;
  window.global<PendingRelease>().timer = std::make_unique<engine::PeriodicTimer>(&window, kSettle, [w] {
    // Once per wait: the timer goes before the release runs.
    w->global<PendingRelease>().timer.reset();
    malloc_trim(0);
  });
}

}  // namespace utils
