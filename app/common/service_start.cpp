#include "common/service_start.h"

#include "common/common.h"
#include "main/window_manager.h"
#include "models/platform_model.h"

namespace common {

QCoro::Task<bool> callMainCheckSuperUserPermission(engine::Engine& window) {
  bool granted = co_await models::platformFFI(window).ffiBind().mainCheckSuperUserPermission();
  co_await main::WindowManager(window).show();
  co_return granted;
}

QCoro::Task<> start_service(engine::Engine& window, bool isStart) {
  if (models::platformFFI(window).ffiBind().mainIsInstalled()) {
    bool granted = co_await callMainCheckSuperUserPermission(window);
    if (!granted) co_return;
  }
  co_await mainSetBoolOption(window, "stop-service", !isStart);
}

}  // namespace common
