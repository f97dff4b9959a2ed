#include "utils/freed_memory.h"

#include <malloc.h>

#include <memory>

#include "engine/engine.h"
#include "engine/ui_tasks.h"

// AddressSanitizer's allocator stands in for glibc's, which is then never set up: its trim would read an arena
// that is not there.
#if defined(__has_feature)
#define NORVANE_ASAN __has_feature(address_sanitizer)
#else
#define NORVANE_ASAN 0
#endif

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
#if !NORVANE_ASAN
    malloc_trim(0);
#endif
  });
}

}  // namespace utils
