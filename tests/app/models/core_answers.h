#pragma once
// Waits on the stand-in core, which answers async calls one after another, in the order they were made.
#include <cstddef>
#include <functional>

#include "engine/engine.h"
#include "models/platform_model.h"
#include "qt_test_support.h"

namespace core_answers {

// Runs the loop until the core has answered every call made so far: a call made now is answered after them.
inline void awaitCoreAnswers(engine::Engine& window) {
  test_support::runTask(models::platformFFI(window).ffiBind().mainGetVersion());
}

// The same again while the answers lead to further calls, as far as made() counts them (a bounded number of
// rounds).
inline void awaitCoreSettled(engine::Engine& window, const std::function<std::size_t()>& made) {
  for (std::size_t before = made() + 1, round = 0; before != made() && round < 20; ++round) {
    before = made();
    awaitCoreAnswers(window);
  }
}

}  // namespace core_answers
