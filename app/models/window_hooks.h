#pragma once
// Window operations that the session's handlers call and that the window's shell provides: closing a
// session's tab, deep links, bringing the main window up and closing every window. Unset ones do nothing.
#include <QRectF>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace models {

struct WindowHooks {
  // Closes the tab of that peer id, or the selected tab.
  std::function<void(const std::optional<std::string>& peerId)> closeConnection;
  // True when the text was taken as a deep link.
  std::function<bool(const std::string& url)> handleUriLink;
  // Brings the main window to the front.
  std::function<void()> windowOnTop;
  // Closes every sub-window, then the main window.
  std::function<QCoro::Task<>()> closeAllWindows;
  // The local screens' rectangles.
  std::function<QCoro::Task<std::vector<QRectF>>()> screenRects;
  // Moves this window onto the screen and makes it full screen.
  std::function<QCoro::Task<>(QRectF screen)> moveToScreenAndSetFullscreen;
};

WindowHooks& windowHooks(engine::Engine& window);

void closeConnection(engine::Engine& window, const std::optional<std::string>& peerId = std::nullopt);

}  // namespace models
