/*
 * An installed program has to be granted permission before the option is written; one that is not
 * installed goes straight to the write.
 */
#include "common/service_start.h"

#include "common/common.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"
#include "utils/window_manager.h"

namespace common {

QCoro::Task<bool> callMainCheckSuperUserPermission(engine::Engine& window) {
  auto alive = engine::guard(window);
  // The answer is held until the window has been shown, so a refusal shows it too.
  bool granted = co_await alive(models::platformFFI(window).ffiBind().mainCheckSuperUserPermission());
  co_await alive(utils::WindowManager(window).show());
  co_return granted;
}

QCoro::Task<> start_service(engine::Engine& window, bool isStart) {
  auto alive = engine::guard(window);
  if (models::platformFFI(window).ffiBind().mainIsInstalled()) {
    bool granted = co_await alive(callMainCheckSuperUserPermission(window));
    if (!granted) co_return;
  }
  // The option is the inverse of the argument: starting writes false.
  co_await alive(mainSetBoolOption(window, "stop-service", !isStart));
}

}  // namespace common
