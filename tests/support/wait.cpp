/*
 * Polls a condition on the steady clock, so that changes of the system time don't affect the wait.
 */
#include "support/wait.h"

#include <thread>

namespace norvane_test {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    // The condition may have come true during the last sleep.
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace norvane_test
