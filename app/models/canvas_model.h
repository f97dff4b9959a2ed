#pragma once
// CanvasModel: where and how large the remote image is drawn in the session view, and how it scrolls.
#include <QObject>
#include <QSizeF>
#include <array>
#include <functional>
#include <QUuid>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/timers.h"
#include "engine/reactive.h"
#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

struct ViewStyle {
  std::string style;  // "original", "adaptive", "custom"; empty in the default
  double width = 0;
  double height = 0;
  int displayWidth = 0;
  int displayHeight = 0;

  static ViewStyle defaultViewStyle() { return {"", 1080.0, 720.0, 1080, 720}; }
  // Widths and heights compare to two decimals.
  bool operator==(const ViewStyle& other) const;
  size_t hash() const;
  // The fit-to-view scale for "adaptive" with every size known; 1.0 otherwise.
  double scale() const;
};

enum class ScrollStyle { scrollbar, scrollauto, scrolledge };
std::string scrollStyleText(ScrollStyle style);
// Throws std::invalid_argument for any other text.
ScrollStyle scrollStyleFromString(const std::string& text);

enum class EdgeScrollState { inactive, armed, active };

// A scroll view's controller; a scroll view on screen attaches its position, extent and jump.
struct ScrollController {
  bool attached = false;
  std::function<double()> offset;     // pixels scrolled from the start
  std::function<double()> maxExtent;  // the largest offset
  std::function<double()> viewport;   // the extent shown
  std::function<void(double)> jumpTo;

  void attach(std::function<double()> offsetOf, std::function<double()> maxOf, std::function<double()> viewportOf,
              std::function<void(double)> jump);
  void detach();
};

// Scrolls the canvas at the edge-scroll velocity, once per frame, while it is started.
class CanvasModel;
class EdgeScrollFallbackState {
 public:
  explicit EdgeScrollFallbackState(CanvasModel& canvas, QObject* ticker);
  std::array<float, 2> velocity{0, 0};  // view pixels per 60-Hz frame
  void setVelocity(std::array<float, 2> value) { velocity = value; }
  void start();
  void stop();
  bool running() const { return static_cast<bool>(timer_); }
  // Elapsed time since the ticker started.
  void emitTick(std::chrono::microseconds elapsed);

 private:
  CanvasModel& canvas_;
  QObject* ticker_;
  std::unique_ptr<engine::PeriodicTimer> timer_;
  std::chrono::milliseconds startedAt_{0};
  std::chrono::microseconds previous_{0};
  bool firstTick_ = true;
};

// How far the local pointer is moved back for an edge encroachment: the opposite, 0.5 further from zero,
// rounded with halves away from zero.
long edgeBump(float encroachment);

// The custom zoom of a session, in percent.
namespace scale {
inline constexpr int kMinPercent = 5;
inline constexpr int kMaxPercent = 1000;
inline constexpr int kDefaultPercent = 100;
int clampCustomScalePercent(int percent);
int parseCustomScalePercent(const std::optional<std::string>& text);
double percentToScale(int percent);
QCoro::Task<int> getSessionCustomScalePercent(engine::Engine& window, QUuid sessionId);
QCoro::Task<double> getSessionCustomScale(engine::Engine& window, QUuid sessionId);
}  // namespace scale

class CanvasModel : public engine::ChangeNotifier {
 public:
  CanvasModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);

  double x = 0;
  double y = 0;
  double scale = 1.0;
  double devicePixelRatio = 1.0;
  QSizeF size{0, 0};
  std::string id;
  QUuid sessionId;
  double scrollX = 0;
  double scrollY = 0;
  ScrollStyle scrollStyle = ScrollStyle::scrollauto;
  int edgeScrollEdgeThickness = 100;
  EdgeScrollState edgeScrollState = EdgeScrollState::inactive;
  bool bumpMouseIsWorking = true;
  ViewStyle viewStyle = ViewStyle::defaultViewStyle();
  ScrollController horizontal;
  ScrollController vertical;
  engine::Observable<bool> imageOverflow{false};
  std::unique_ptr<common::OneShotTimer> _timer;
  std::unique_ptr<EdgeScrollFallbackState> _edgeScrollFallbackState;

  // The remote window's chrome, in logical pixels.
  static double windowBorderWidth(engine::Engine& window);
  static double tabBarHeight(engine::Engine& window);
  static double leftToEdge(engine::Engine& window) { return windowBorderWidth(window); }
  static double rightToEdge(engine::Engine& window) { return windowBorderWidth(window); }
  static double topToEdge(engine::Engine& window) { return tabBarHeight(window) + windowBorderWidth(window); }
  static double bottomToEdge(engine::Engine& window) { return windowBorderWidth(window); }

  // The window's logical size less the chrome; the view's own size once the view has reported it.
  QSizeF getSize() const;
  QSizeF updateSize();
  // The size the session view was laid out at; empty until a view reports one.
  std::optional<QSizeF> viewSize;
  bool cursorEmbedded() const;
  double getAdjustY() const { return 0; }
  int getDisplayWidth() const;
  int getDisplayHeight() const;
  void update(double x, double y, double scale);
  void clear();
  void resetOffset();
  void setScrollPercent(double x, double y);
  // Reads the session's view style and keeps it with the view and display size.
  QCoro::Task<> updateViewStyle(bool refreshMousePos = true);
  QCoro::Task<> updateScrollStyle();
  QCoro::Task<> initializeEdgeScrollEdgeThickness();
  void activateLocalCursor();
  // Resets the scrolls and re-reads them after the delay, when the style scrolls; text: the view style.
  QCoro::Task<> tryUpdateScrollStyle(std::chrono::milliseconds delay, std::optional<std::string> text);
  void updateScrollPercent();
  // (offsets, maximum offsets) of the horizontal and vertical controllers; 0 for one not attached.
  std::pair<std::array<double, 2>, std::array<double, 2>> getScrollInfo() const;
  void pushScrollPositionToUI(double x, double y);
  void performEdgeScroll(std::array<float, 2> delta);
  QCoro::Task<> edgeScrollMouse(double x, double y);
  void moveDesktopMouse(double x, double y);
  void rearmEdgeScroll() { edgeScrollState = EdgeScrollState::armed; }
  void disableEdgeScroll();
  void cancelEdgeScroll();
  void updateEdgeScrollEdgeThickness(int thickness);
  void updateLocalCursor();
  void initializeEdgeScrollFallback(QObject* ticker);

 private:
  void _resetScroll() { setScrollPercent(0, 0); }
  void _resetCanvasOffset(int displayWidth, int displayHeight);

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
