/*
 * Polls a window that has lost its tabs, repeating the close call until a check ends the loop or
 * the tries run out.
 */
#include "desktop/widgets/empty_window_close.h"

#include <QWidget>
#include <chrono>

#include "common/desktop_tab_controller.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "utils/window_manager.h"

namespace desktop {

namespace {
constexpr int kCloseTries = 20;
constexpr std::chrono::milliseconds kCloseInterval(100);
}  // namespace

QCoro::Task<> closeEmptyWindow(engine::Engine& window, int64_t windowId,
                               std::shared_ptr<common::DesktopTabController> controller) {
  auto alive = engine::guard(window);
  for (int attempt = 0; attempt < kCloseTries; ++attempt) {
    co_await alive(engine::delay(kCloseInterval));
    // Checked after the wait, so that a tab which arrived meanwhile keeps the window open. A
    // missing view does not end the loop.
    if (controller->length() > 0) co_return;
    QWidget* view = window.view();
    if (view && !view->isVisible()) co_return;
    co_await alive(utils::WindowManager(window, windowId).call("close"));
  }
}

}  // namespace desktop
