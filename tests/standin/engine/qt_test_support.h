#pragma once
// A Qt application for widget tests (offscreen) and a bounded wait on its loop.
#include <chrono>
#include <functional>

namespace test_support {
void ensureQtApp();
// Runs the loop until done() or the time is up; answers done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
// Runs the loop for a while.
void pumpFor(std::chrono::milliseconds time);
}  // namespace test_support
