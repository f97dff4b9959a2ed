#pragma once
// CanvasModel: where and how large the remote image is drawn in the session view, and how it scrolls.
#include <QSizeF>
#include <QUuid>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/timers.h"
#include "engine/reactive.h"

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

// A scroll view's controller; attached while a scroll view on screen uses it.
struct ScrollController {
  bool attached = false;
};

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

  int getDisplayWidth() const;
  int getDisplayHeight() const;
  void update(double x, double y, double scale);
  void clear();
  void resetOffset();
  void setScrollPercent(double x, double y);
  // Reads the session's view style and keeps it with the view and display size.
  QCoro::Task<> updateViewStyle();
  QCoro::Task<> updateScrollStyle();
  QCoro::Task<> initializeEdgeScrollEdgeThickness();
  void activateLocalCursor();
  // Applies the scroll style again after the delay.
  void tryUpdateScrollStyle(std::chrono::milliseconds delay);

 private:
  void _resetScroll() { setScrollPercent(0, 0); }
  void _resetCanvasOffset(int displayWidth, int displayHeight);

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
