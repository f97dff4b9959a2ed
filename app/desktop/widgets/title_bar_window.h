#pragma once
// The window operations of the title bar: through the window manager for a main-process window, through
// the multi-window manager for this session sub-window otherwise.
#include <qcoro/qcorotask.h>

#include "utils/window_manager.h"

namespace engine {
class Engine;
}

namespace tabbar_widget {

// The manager of this window: the window manager, or the multi-window manager of currentWindowId.
utils::WindowManager windowOf(engine::Engine& window, bool isMainWindow);

// Begins moving the window with the pointer.
QCoro::Task<> startDragging(engine::Engine& window, bool isMainWindow);
// Makes the window non-movable again.
QCoro::Task<> setMovable(engine::Engine& window, bool isMainWindow);
// Restores a maximised window, else maximises it; answers the new maximised state.
QCoro::Task<bool> toggleMaximize(engine::Engine& window, bool isMainWindow);
QCoro::Task<bool> isMaximized(engine::Engine& window, bool isMainWindow);
QCoro::Task<bool> isFullScreen(engine::Engine& window, bool isMainWindow);

}  // namespace tabbar_widget
