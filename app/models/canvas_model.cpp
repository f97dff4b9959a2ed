#include "models/canvas_model.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "common/shared_state.h"
#include "engine/engine.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

namespace {

long hundredths(double value) { return std::lround(value * 100); }

}  // namespace

bool ViewStyle::operator==(const ViewStyle& other) const {
  return style == other.style && hundredths(width) == hundredths(other.width) &&
         hundredths(height) == hundredths(other.height) && displayWidth == other.displayWidth &&
         displayHeight == other.displayHeight;
}

size_t ViewStyle::hash() const {
  size_t h = std::hash<std::string>()(style);
  for (long part : {hundredths(width), hundredths(height), static_cast<long>(displayWidth),
                    static_cast<long>(displayHeight)}) {
    h = h * 31 + std::hash<long>()(part);
  }
  return h;
}

double ViewStyle::scale() const {
  if (style == "adaptive" && width != 0 && height != 0 && displayWidth != 0 && displayHeight != 0) {
    return std::min(width / displayWidth, height / displayHeight);
  }
  return 1.0;
}

std::string scrollStyleText(ScrollStyle style) {
  switch (style) {
    case ScrollStyle::scrollbar: return "scrollbar";
    case ScrollStyle::scrollauto: return "scrollauto";
    case ScrollStyle::scrolledge: return "scrolledge";
  }
  return "";
}

ScrollStyle scrollStyleFromString(const std::string& text) {
  for (ScrollStyle style : {ScrollStyle::scrollbar, ScrollStyle::scrollauto, ScrollStyle::scrolledge}) {
    if (scrollStyleText(style) == text) return style;
  }
  throw std::invalid_argument("Unknown ScrollStyle string value: '" + text + "'");
}

CanvasModel::CanvasModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : sessionId(sessionId), window_(window), parent_(std::move(parent)) {}

int CanvasModel::getDisplayWidth() const {
  auto session = parent_.lock();
  auto rect = session ? session->ffiModel->_shownRect : std::nullopt;
  return rect ? static_cast<int>(rect->width()) : 1080;
}

int CanvasModel::getDisplayHeight() const {
  auto session = parent_.lock();
  auto rect = session ? session->ffiModel->_shownRect : std::nullopt;
  return rect ? static_cast<int>(rect->height()) : 720;
}

void CanvasModel::update(double newX, double newY, double newScale) {
  x = newX;
  y = newY;
  scale = newScale;
  notifyListeners();
}

void CanvasModel::clear() {
  x = 0;
  y = 0;
  scale = 1.0;
  viewStyle = ViewStyle::defaultViewStyle();
  _timer.reset();
}

void CanvasModel::resetOffset() {
  _resetCanvasOffset(getDisplayWidth(), getDisplayHeight());
  notifyListeners();
}

void CanvasModel::_resetCanvasOffset(int displayWidth, int displayHeight) {
  x = (size.width() - displayWidth * scale) / 2;
  y = (size.height() - displayHeight * scale) / 2;
}

void CanvasModel::setScrollPercent(double newX, double newY) {
  scrollX = std::isfinite(newX) ? newX : 0;
  scrollY = std::isfinite(newY) ? newY : 0;
}

// Fitting the scale, the offsets and the pointer to the style comes with the remote view.
QCoro::Task<> CanvasModel::updateViewStyle() {
  std::shared_ptr<FFI> keep = parent_.lock();
  const QUuid session = sessionId;
  const std::optional<std::string> style = co_await platformFFI(window_).ffiBind().sessionGetViewStyle(session);
  if (!style) co_return;
  const ViewStyle next{*style, size.width(), size.height(), getDisplayWidth(), getDisplayHeight()};
  if (next == viewStyle && *style != "custom") co_return;
  if (*style != viewStyle.style) _resetScroll();
  viewStyle = next;
  scale = viewStyle.scale();
  notifyListeners();
}

QCoro::Task<> CanvasModel::updateScrollStyle() {
  std::shared_ptr<FFI> keep = parent_.lock();
  const QUuid session = sessionId;
  const std::optional<std::string> style = co_await platformFFI(window_).ffiBind().sessionGetScrollStyle(session);
  scrollStyle = style ? scrollStyleFromString(*style) : ScrollStyle::scrollauto;
  if (scrollStyle != ScrollStyle::scrollauto) _resetScroll();
  notifyListeners();
}

QCoro::Task<> CanvasModel::initializeEdgeScrollEdgeThickness() {
  std::shared_ptr<FFI> keep = parent_.lock();
  const QUuid session = sessionId;
  const std::optional<int32_t> thickness =
      co_await platformFFI(window_).ffiBind().sessionGetEdgeScrollEdgeThickness(session);
  if (thickness) edgeScrollEdgeThickness = *thickness;
}

void CanvasModel::activateLocalCursor() {
  try {
    shared_state::RemoteCursorMovedState.find(window_, id).set(false);
  } catch (const std::out_of_range&) {
    // The session's page has gone.
  }
}

}  // namespace models

namespace models {

void CanvasModel::tryUpdateScrollStyle(std::chrono::milliseconds delay) {
  std::weak_ptr<FFI> weak = parent_;
  _timer = std::make_unique<common::OneShotTimer>(&window_, delay, [this, weak] {
    if (weak.expired()) return;
    engine::spawn(updateScrollStyle());
  });
}

}  // namespace models
