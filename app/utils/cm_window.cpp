/*
 * Shows and hides the connection-manager window through steps that are awaited in order. The
 * start-up branch of either function prepares the window and then sets a flag in the window's
 * launch state; other calls do nothing until that flag is set. After that, opacity doubles as the
 * record of visibility: 1 means shown, 0 hidden.
 */
#include "utils/cm_window.h"

#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"
#include "utils/window_manager.h"

namespace utils {
namespace {

constexpr int kCmWidth = 300;
constexpr int kCmHeight = 490;

WindowOptions cmWindowOptions(std::optional<bool> alwaysOnTop) {
  return getHiddenTitleBarWindowOptions(kCmWidth, kCmHeight, false, alwaysOnTop);
}

void hideDock(engine::Engine& window) { models::platformFFI(window).ffiBind().mainHideDock(); }

}  // namespace

QCoro::Task<> showCmWindow(engine::Engine& window, bool isStartup) {
  auto alive = engine::guard(window);
  WindowManager manager(window);
  LaunchState& state = launchState(window);
  if (isStartup) {
    co_await alive(manager.waitUntilReadyToShow(cmWindowOptions(true)));
    hideDock(window);
    // QCoro tasks start running when called, so all three requests are under way before the first
    // is awaited.
    QCoro::Task<> shown = manager.show();
    QCoro::Task<> focused = manager.focus();
    QCoro::Task<> opaque = manager.setOpacity(1);
    co_await alive(std::move(shown));
    co_await alive(std::move(focused));
    co_await alive(std::move(opaque));
    co_await alive(manager.setSize(kCmWidth, kCmHeight));
    co_await alive(manager.alignTopRight());
    // Set last, so a toggle arriving while the steps above are suspended returns early and is not
    // replayed.
    state.cmWindowPrepared = true;
    co_return;
  }
  if (!state.cmWindowPrepared) co_return;
  // Already shown: repeating the call neither takes the focus nor moves the window again.
  if (co_await alive(manager.getOpacity()) == 1) co_return;
  co_await alive(manager.setOpacity(1));
  co_await alive(manager.focus());
  co_await alive(manager.minimize());
  co_await alive(manager.setSize(kCmWidth, kCmHeight));
  co_await alive(manager.alignTopRight());
  co_await alive(common::windowOnTop(window, std::nullopt));
}

QCoro::Task<> hideCmWindow(engine::Engine& window, bool isStartup) {
  auto alive = engine::guard(window);
  WindowManager manager(window);
  LaunchState& state = launchState(window);
  if (isStartup) {
    WindowOptions options = cmWindowOptions(std::nullopt);
    // Made transparent before it is readied; the 0 also makes a later hide return early and lets a
    // later show proceed.
    co_await alive(manager.setOpacity(0));
    co_await alive(manager.waitUntilReadyToShow(options));
    hideDock(window);
    co_await alive(manager.minimize());
    co_await alive(manager.hide());
    state.cmWindowPrepared = true;
    co_return;
  }
  if (!state.cmWindowPrepared) co_return;
  if (co_await alive(manager.getOpacity()) == 0) co_return;
  co_await alive(manager.setOpacity(0));
  hideDock(window);
  co_await alive(manager.minimize());
  co_await alive(manager.hide());
}

}  // namespace utils
