#pragma once
// Fits a remote-desktop window around the remote display at the session's scale, on the screen the main
// window reports, while the session shows the display at its original size.
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace remote_toolbar {

struct ScreenInfo {
  QRectF frame;         // the whole screen
  QRectF visibleFrame;  // the part windows may use
  double scaleFactor = 1.0;
};

// The main window's "get_window_info" answer; none for an empty text or one that does not decode.
std::optional<ScreenInfo> parseScreenInfo(const std::string& text);

// The frame (left, top, width, height) that shows the display at scale k with the window's edges around it,
// centred on the old frame and kept inside the bounds.
struct FitInput {
  QRectF frame;         // the window's frame now
  QSizeF content;       // the window's content view, in logical units
  double screenScale;   // the screen's scale factor
  double viewScale;     // the session view's scale
  QSizeF display;       // the remote display
  double borderWidth;
  double rightToEdge;
  double topToEdge;
  double bottomToEdge;
  QRectF bounds;        // where the window must stay
};
QRectF fittedFrame(const FitInput& in);

class ScreenAdjustor : public QObject {
 public:
  ScreenAdjustor(std::shared_ptr<models::FFI> ffi, std::function<void()> exitFullscreen);

  const std::optional<ScreenInfo>& screen() const { return screen_; }
  bool isFullscreen() const;

  // Asks the main window for its screen and keeps the answer.
  QCoro::Task<> updateScreen();
  // The view style is "original", the window holds one remote tab, and the display with the window's edges
  // fits the screen's area strictly.
  QCoro::Task<bool> isWindowCanBeAdjusted();
  // The Display menu's "Adjust Window" entry and its divider, shown once the window can be adjusted.
  QWidget* adjustWindow();
  // Resizes the window (its content view of that logical size) around the display.
  QCoro::Task<> doAdjustWindow(QSizeF content);
  // The same for the window's own content view.
  QCoro::Task<> doAdjustWindow();

 private:
  engine::Engine& window_;
  std::weak_ptr<models::FFI> ffi_;
  std::function<void()> exitFullscreen_;
  std::optional<ScreenInfo> screen_;
};

}  // namespace remote_toolbar
