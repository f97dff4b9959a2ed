#pragma once
// The App side of the window plug-ins: the window manager for the main, connection-manager and install windows,
// and the multi-window manager for a sub-window of a given id.
#include <QMarginsF>
#include <QRectF>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/method_channel.h"

namespace engine {
class Engine;
}

namespace utils {

// Options of a window with a hidden title bar; its buttons stay, it shows in the task bar.
struct WindowOptions {
  std::optional<int> width;
  std::optional<int> height;
  bool center = false;
  std::optional<bool> alwaysOnTop;
  bool isMainWindow = false;

  engine::EncodableValue toArguments() const;
};

WindowOptions getHiddenTitleBarWindowOptions(std::optional<int> width = std::nullopt,
                                             std::optional<int> height = std::nullopt, bool center = false,
                                             std::optional<bool> alwaysOnTop = std::nullopt, bool isMainWindow = false);

class WindowManager {
 public:
  explicit WindowManager(engine::Engine& window);
  // With a window id the calls go to that sub-window through the multi-window manager.
  WindowManager(engine::Engine& window, int64_t subWindowId);

  QCoro::Task<engine::MethodReply> call(std::string method, engine::EncodableValue arguments = engine::EncodableMap{});
  QCoro::Task<> waitUntilReadyToShow(WindowOptions options);
  QCoro::Task<> show();
  QCoro::Task<> hide();
  QCoro::Task<> focus();
  QCoro::Task<> minimize();
  QCoro::Task<> center();
  QCoro::Task<> setOpacity(double opacity);
  QCoro::Task<double> getOpacity();
  QCoro::Task<> setSize(int width, int height);
  QCoro::Task<> alignTopRight();
  QCoro::Task<> setTitle(std::string title);
  QCoro::Task<> setResizable(bool resizable);
  QCoro::Task<> setMovable(bool movable);
  QCoro::Task<> setPreventClose(bool prevent);
  // The window's frame on the screen; none when the answer holds no frame (a hidden window).
  QCoro::Task<std::optional<QRectF>> getFrame();
  // Where the window is, also while it is hidden (where it shows again); none when the plug-in does not tell.
  QCoro::Task<std::optional<QRectF>> getBounds();
  // What the window manager's decoration adds around the frame's content (none where it tells nothing).
  QCoro::Task<QMarginsF> getFrameMargins();
  // Moves and sizes the window to the frame; false when the plug-in refused it.
  QCoro::Task<bool> setFrame(QRectF frame);

 private:
  engine::MethodChannel channel_;
  std::optional<int64_t> subWindowId_;
};

}  // namespace utils
