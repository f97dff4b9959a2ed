/*
 * Turns the title bar's requests into calls on a window manager: each operation first picks its
 * target through windowOf, then awaits that manager, and the two state queries share one reader
 * for yes-or-no replies.
 */
#include "desktop/widgets/title_bar_window.h"

#include "engine/lifetime_guard.h"
#include "utils/launch_state.h"

namespace tabbar_widget {
namespace {

// A reply that holds no bool reads as false, so callers cannot tell it from a real "no".
QCoro::Task<bool> flag(utils::WindowManager manager, std::string method) {
  engine::MethodReply reply = co_await manager.call(std::move(method));
  const bool* value = reply.value.asBool();
  co_return value && *value;
}

}  // namespace

utils::WindowManager windowOf(engine::Engine& window, bool isMainWindow) {
  auto id = utils::launchState(window).currentWindowId;
  // Without a current window id the main window manager is used, even when isMainWindow is false.
  if (isMainWindow || !id) return utils::WindowManager(window);
  return utils::WindowManager(window, *id);
}

QCoro::Task<> startDragging(engine::Engine& window, bool isMainWindow) {
  utils::WindowManager manager = windowOf(window, isMainWindow);
  co_await manager.call("startDragging");
}

QCoro::Task<> setMovable(engine::Engine& window, bool isMainWindow) {
  utils::WindowManager manager = windowOf(window, isMainWindow);
  co_await manager.setMovable(false);
}

QCoro::Task<bool> isMaximized(engine::Engine& window, bool isMainWindow) {
  bool maximized = co_await flag(windowOf(window, isMainWindow), "isMaximized");
  co_return maximized;
}

QCoro::Task<bool> isFullScreen(engine::Engine& window, bool isMainWindow) {
  bool fullScreen = co_await flag(windowOf(window, isMainWindow), "isFullScreen");
  co_return fullScreen;
}

QCoro::Task<bool> toggleMaximize(engine::Engine& window, bool isMainWindow) {
  auto alive = engine::guard(window);
  utils::WindowManager manager = windowOf(window, isMainWindow);
  bool maximized = co_await alive(flag(manager, "isMaximized"));
  co_await alive(manager.call(maximized ? "unmaximize" : "maximize"));
  // The answer is worked out from the state read before the call, not asked again: false read,
  // "maximize" sent, true answered.
  co_return !maximized;
}

}  // namespace tabbar_widget
