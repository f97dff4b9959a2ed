/*
 * Places, scales and scrolls the remote image in the session view. updateViewStyle reads the
 * session's style, derives scale and centred offset from the view and display sizes, notifies,
 * then has the scroll fractions reset and re-read. Scrolling goes through the two attached
 * controllers, and the fractions are computed back from their offsets. At the view's edges
 * edgeScrollMouse first asks window 0 to move the pointer back and scrolls by the same step; once
 * that fails, a timer-driven fallback scrolls instead. Coroutines guard the session around their
 * awaits, as it may end meanwhile.
 */
#include "models/canvas_model.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QDebug>
#include <QWidget>
#include <stdexcept>

#include "common/shared_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "engine/manual_clock.h"
#include "utils/inter_window.h"

namespace models {

namespace {

// Rounds to a whole number of hundredths: 100.004 gives 10000 and 100.006 gives 10001, so layout
// noise below that does not count as a new size.
long hundredths(double value) { return std::lround(value * 100); }

}  // namespace

bool ViewStyle::operator==(const ViewStyle& other) const {
  return style == other.style && hundredths(width) == hundredths(other.width) &&
         hundredths(height) == hundredths(other.height) && displayWidth == other.displayWidth &&
         displayHeight == other.displayHeight;
}

// Uses the same rounded sizes as operator==, so styles that compare equal also hash equal. A field
// added to one must be added to the other.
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
    // The smaller ratio lets both sides fit: a 1920x1080 display in a 960x720 view gives min(0.5,
    // 0.667) = 0.5.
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
  // Searches through scrollStyleText so that both directions share one spelling; a new style must
  // be added to this list as well as to the switch.
  for (ScrollStyle style : {ScrollStyle::scrollbar, ScrollStyle::scrollauto, ScrollStyle::scrolledge}) {
    if (scrollStyleText(style) == text) return style;
  }
  throw std::invalid_argument("Unknown ScrollStyle string value: '" + text + "'");
}

CanvasModel::CanvasModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : sessionId(sessionId), window_(window), parent_(std::move(parent)) {}

int CanvasModel::getDisplayWidth() const {
  auto session = parent_.lock();
  // Without a session or a shown rectangle the size falls back to 1080x720, the same as in the
  // default view style.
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

// Does not notify. The default view style has an empty name, so the next updateViewStyle sees a
// change and recomputes. Dropping the timer cancels a pending re-read of the scroll position.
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
  // Centres the scaled image. A view 1000 wide puts an 800 wide image at x = 100 and a 1920 wide
  // one at x = -460; a negative offset means the image overflows the view.
  x = (size.width() - displayWidth * scale) / 2;
  y = (size.height() - displayHeight * scale) / 2;
}

void CanvasModel::setScrollPercent(double newX, double newY) {
  // A controller whose extents are all zero yields 0/0, which is stored as 0 here.
  scrollX = std::isfinite(newX) ? newX : 0;
  scrollY = std::isfinite(newY) ? newY : 0;
}

QCoro::Task<> CanvasModel::updateViewStyle(bool refreshMousePos) {
  auto alive = guardSession(parent_).checked();
  const QUuid session = sessionId;
  const std::optional<std::string> style = co_await alive(platformFFI(window_).ffiBind().sessionGetViewStyle(session));
  if (!style) co_return;
  updateSize();
  const int displayWidth = getDisplayWidth();
  const int displayHeight = getDisplayHeight();
  const ViewStyle next{*style, size.width(), size.height(), displayWidth, displayHeight};
  // "custom" goes on even when nothing else differs, because its percentage is stored apart from
  // the view style and may have changed alone.
  if (next == viewStyle && *style != "custom") co_return;
  // Must compare before viewStyle is overwritten below. A mere resize keeps the scroll fractions
  // at this point.
  if (*style != viewStyle.style) _resetScroll();
  viewStyle = next;
  // Gives the fit for "adaptive" and 1.0 for the others, whose scale is settled further down.
  scale = viewStyle.scale();
  if (*style == "custom") {
    try {
      scale = co_await alive(scale::getSessionCustomScale(window_, session));
    } catch (const std::exception& error) {
      qWarning().noquote() << "Error in getSessionCustomScale:" << error.what();
      scale = 1.0;
    }
  }
  QWidget* view = window_.view();
  devicePixelRatio = view ? view->devicePixelRatioF() : 1.0;
  if (*style == "original") {
    // Sizes are logical pixels, so dividing by the ratio maps one remote pixel to one physical
    // pixel: a ratio of 1.5 gives 0.667. The custom scale is divided likewise, while the adaptive
    // one already comes from logical sizes.
    scale = 1.0 / devicePixelRatio;
  } else if (*style == "custom" && scale != 0) {
    scale = scale / devicePixelRatio;
  }
  _resetCanvasOffset(displayWidth, displayHeight);
  // A fitted side may come out a rounding error below zero.
  constexpr double kRounding = 1e-9;
  const bool overflow = x < -kRounding || y < -kRounding;
  if (imageOverflow.get() != overflow) imageOverflow.set(overflow);
  notifyListeners();
  (void)refreshMousePos;  // the input model resends the pointer once it follows the canvas
  // Handing over the style just read spares a second query.
  co_await alive(tryUpdateScrollStyle(std::chrono::milliseconds(0), *style));
}

double CanvasModel::windowBorderWidth(engine::Engine& window) {
  return state_model::stateGlobal(window).windowBorderWidth.get();
}

double CanvasModel::tabBarHeight(engine::Engine& window) { return state_model::stateGlobal(window).tabBarHeight(); }

QSizeF CanvasModel::getSize() const {
  // A reported size is taken as it is, with no chrome subtracted. Otherwise the window's size is
  // reduced by the chrome and held at zero or above, and a missing view gives an empty size.
  if (viewSize) return *viewSize;
  QWidget* view = window_.view();
  const double width = view ? view->width() : 0;
  const double height = view ? view->height() : 0;
  return {std::max(0.0, width - leftToEdge(window_) - rightToEdge(window_)),
          std::max(0.0, height - topToEdge(window_) - bottomToEdge(window_))};
}

QSizeF CanvasModel::updateSize() {
  size = getSize();
  return size;
}

bool CanvasModel::cursorEmbedded() const {
  auto session = parent_.lock();
  return session && session->ffiModel->pi->cursorEmbedded();
}

QCoro::Task<> CanvasModel::tryUpdateScrollStyle(std::chrono::milliseconds delay, std::optional<std::string> text) {
  if (scrollStyle == ScrollStyle::scrollauto) co_return;
  auto alive = guardSession(parent_).checked();
  if (!text) {
    const QUuid session = sessionId;
    text = co_await alive(platformFFI(window_).ffiBind().sessionGetViewStyle(session));
  }
  // An absent style differs from both texts and so returns here too.
  if (text != "original" && text != "custom") co_return;
  _resetScroll();
  // Replaces the timer of an earlier call, so the last request counts. The callback checks the
  // guard because the session may end before the delay is over.
  _timer = std::make_unique<common::OneShotTimer>(&window_, delay, [this, alive] {
    if (alive) updateScrollPercent();
  });
}

void ScrollController::attach(std::function<double()> offsetOf, std::function<double()> maxOf,
                              std::function<double()> viewportOf, std::function<void(double)> jump) {
  offset = std::move(offsetOf);
  maxExtent = std::move(maxOf);
  viewport = std::move(viewportOf);
  jumpTo = std::move(jump);
  attached = true;
}

void ScrollController::detach() {
  // Callers test this flag before using the callbacks; calling an emptied std::function would
  // throw.
  attached = false;
  offset = maxExtent = viewport = nullptr;
  jumpTo = nullptr;
}

namespace {

double fraction(const ScrollController& controller) {
  if (!controller.attached) return 0;
  const double before = controller.offset();
  const double after = controller.maxExtent() - before;
  // The share of the whole content that lies before the view: offset 300, maximum 1000 and
  // viewport 500 give 300 / 1500 = 0.2. At the far end it is 1000 / 1500 = 0.67, not 1.
  return before / (before + controller.viewport() + after);
}

}  // namespace

void CanvasModel::updateScrollPercent() { setScrollPercent(fraction(horizontal), fraction(vertical)); }

std::pair<std::array<double, 2>, std::array<double, 2>> CanvasModel::getScrollInfo() const {
  auto of = [](const ScrollController& c, bool max) {
    if (!c.attached) return 0.0;
    return max ? c.maxExtent() : c.offset();
  };
  return {{of(horizontal, false), of(vertical, false)}, {of(horizontal, true), of(vertical, true)}};
}

void CanvasModel::pushScrollPositionToUI(double newX, double newY) {
  if (horizontal.attached) horizontal.jumpTo(newX);
  if (vertical.attached) vertical.jumpTo(newY);
}

void CanvasModel::performEdgeScroll(std::array<float, 2> delta) {
  const auto [position, maximum] = getScrollInfo();
  // An axis without a controller has position and maximum 0 and so stays at 0.
  const double newX = std::clamp(position[0] + delta[0], 0.0, maximum[0]);
  const double newY = std::clamp(position[1] + delta[1], 0.0, maximum[1]);
  pushScrollPositionToUI(newX, newY);
  // Has to follow the jump, since it reads the offsets back from the controllers.
  updateScrollPercent();
  notifyListeners();
}

void CanvasModel::moveDesktopMouse(double pointerX, double pointerY) {
  if (size.width() == 0 || size.height() == 0) return;
  const double dw = getDisplayWidth() * scale;
  const double dh = getDisplayHeight() * scale;
  double dx = 0;
  double dy = 0;
  // Maps the pointer's place in the view to the same place in the image. With a view 1000 wide and
  // an image 2000 wide, a pointer at 250 wants x = 250 - 2000 * 0.25 = -250, and dx is the way
  // there from the current x. An axis that fits is not moved.
  if (dw > size.width()) dx = pointerX - dw * (pointerX / size.width()) - x;
  if (dh > size.height()) dy = pointerY - dh * (pointerY / size.height()) - y;
  // Checked before the casts below, as converting infinity or NaN to an integer is undefined.
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    qDebug().noquote() << QString("(x,y) (%1,%2), (_x,_y) (%3,%4), _scale %5, display size (%6,%7), size %8x%9, , "
                                  "Unsupported operation: Infinity or NaN toInt")
                              .arg(pointerX).arg(pointerY).arg(x).arg(y).arg(scale).arg(getDisplayWidth())
                              .arg(getDisplayHeight()).arg(size.width()).arg(size.height());
    return;
  }
  // Cut toward zero, so a move of less than one pixel changes nothing and does not notify.
  const long ix = static_cast<long>(std::trunc(dx));
  const long iy = static_cast<long>(std::trunc(dy));
  x += ix;
  y += iy;
  if (ix != 0 || iy != 0) notifyListeners();
}

QCoro::Task<> CanvasModel::edgeScrollMouse(double pointerX, double pointerY) {
  if (edgeScrollState == EdgeScrollState::inactive || size.width() == 0 || size.height() == 0 ||
      (!horizontal.attached && !vertical.attached)) {
    co_return;
  }
  const double t = edgeScrollEdgeThickness;
  // An armed scroll waits until the pointer has been inside the edge band, so a pointer entering
  // across the border does not scroll at once.
  if (edgeScrollState == EdgeScrollState::armed) {
    const bool inside = pointerX >= t && pointerX < size.width() - t && pointerY >= t && pointerY < size.height() - t;
    if (!inside) co_return;
    edgeScrollState = EdgeScrollState::active;
  }
  // Signed depth into the edge band. With t = 100 and an extent of 1000, p = 30 gives -70, p = 950
  // gives 50 and p = 500 gives 0.
  auto encroach = [t](double p, double extent) {
    if (p < t) return p - t;
    if (p >= extent - t) return p - (extent - t);
    return 0.0;
  };
  std::array<float, 2> encroachment{static_cast<float>(encroach(pointerX, size.width())),
                                    static_cast<float>(encroach(pointerY, size.height()))};
  const auto [position, maximum] = getScrollInfo();
  for (int i = 0; i < 2; ++i) {
    // Limited to what is left to scroll: at offset 20 an encroachment of -70 becomes -20. At the
    // end of the content it becomes 0, which stops the fallback below.
    encroachment[i] = static_cast<float>(std::clamp<double>(encroachment[i], -position[i], maximum[i] - position[i]));
  }
  if (encroachment[0] == 0 && encroachment[1] == 0) {
    cancelEdgeScroll();
    co_return;
  }
  if (bumpMouseIsWorking) {
    auto alive = guardSession(parent_).checked();
    const nlohmann::ordered_json delta = {{"dx", edgeBump(encroachment[0])}, {"dy", edgeBump(encroachment[1])}};
    const engine::EncodableValue argument = utils::toArgument(delta);
    const std::string method = "bump_mouse";
    const engine::EncodableValue answer = co_await alive(utils::invokeWindow(window_, 0, method, argument));
    const bool* moved = answer.asBool();
    // The canvas scrolls only once the pointer was really moved back. An answer other than true
    // falls through and switches to the fallback, so later calls skip the request.
    if (moved && *moved) {
      performEdgeScroll(encroachment);
      co_return;
    }
  }
  bumpMouseIsWorking = false;
  if (_edgeScrollFallbackState) {
    // A running ticker just takes the new velocity; restarting it would reset its time base and
    // lose a tick.
    _edgeScrollFallbackState->setVelocity(encroachment);
    if (!_edgeScrollFallbackState->running()) _edgeScrollFallbackState->start();
  }
}

long edgeBump(float encroachment) {
  const double bump = -static_cast<double>(encroachment);
  // The extra half makes a nonzero encroachment move the pointer by at least one pixel: 0.3
  // becomes -0.8 and rounds to -1, while -70 becomes 70.5 and rounds to 71.
  return std::lround(bump + (bump < 0 ? -0.5 : bump > 0 ? 0.5 : 0.0));
}

void CanvasModel::disableEdgeScroll() {
  // Set to inactive as well as stopped, so later pointer moves cannot start the fallback until it
  // is armed again.
  edgeScrollState = EdgeScrollState::inactive;
  cancelEdgeScroll();
}

void CanvasModel::cancelEdgeScroll() {
  if (_edgeScrollFallbackState) _edgeScrollFallbackState->stop();
}

void CanvasModel::updateEdgeScrollEdgeThickness(int thickness) {
  edgeScrollEdgeThickness = thickness;
  notifyListeners();
}

void CanvasModel::updateLocalCursor() {
  auto session = parent_.lock();
  if (!session || !session->ffiModel->keyboard()) return;
  activateLocalCursor();
}

void CanvasModel::initializeEdgeScrollFallback(QObject* ticker) {
  // Until this has run, edgeScrollMouse has no fallback and does nothing once bumping has failed.
  _edgeScrollFallbackState = std::make_unique<EdgeScrollFallbackState>(*this, ticker);
}

EdgeScrollFallbackState::EdgeScrollFallbackState(CanvasModel& canvas, QObject* ticker)
    : canvas_(canvas), ticker_(ticker) {}

void EdgeScrollFallbackState::start() {
  // The first tick only sets the time base; scrolling starts with the second.
  firstTick_ = true;
  previous_ = std::chrono::microseconds(0);
  startedAt_ = engine::clockNow();
  timer_ = std::make_unique<engine::PeriodicTimer>(ticker_, std::chrono::milliseconds(16), [this] {
    emitTick(std::chrono::duration_cast<std::chrono::microseconds>(engine::clockNow() - startedAt_));
  });
}

// running() tests this pointer, so dropping the timer also marks the scroll as stopped.
void EdgeScrollFallbackState::stop() { timer_.reset(); }

void EdgeScrollFallbackState::emitTick(std::chrono::microseconds elapsed) {
  if (firstTick_) {
    previous_ = elapsed;
    firstTick_ = false;
    return;
  }
  const long ms = static_cast<long>((elapsed - previous_).count() / 1000);
  // Scaled by the time really passed, so a late tick scrolls further. 16 ms gives 16 * 0.1 / 16.67
  // = 0.096, and a velocity of 50 then moves 4.8 pixels. performEdgeScroll keeps the result within
  // the content.
  const float factor = static_cast<float>(ms * 0.1 / (1000.0 / 60));
  previous_ = elapsed;
  canvas_.performEdgeScroll({velocity[0] * factor, velocity[1] * factor});
}

namespace scale {

int clampCustomScalePercent(int percent) { return std::clamp(percent, kMinPercent, kMaxPercent); }

int parseCustomScalePercent(const std::optional<std::string>& text) {
  const QString value = QString::fromStdString(text.value_or(""));
  bool ok = false;
  const int percent = value.toInt(&ok);
  // Missing, empty or non-numeric text gives 100, whereas a number out of range is clamped: "2"
  // gives 5 and "5000" gives 1000.
  return clampCustomScalePercent(ok ? percent : kDefaultPercent);
}

// Clamps again for callers with an unparsed percentage, so the result lies between 0.05 and 10.
double percentToScale(int percent) { return clampCustomScalePercent(percent) / 100.0; }

QCoro::Task<int> getSessionCustomScalePercent(engine::Engine& window, QUuid sessionId) {
  const std::string key = "custom_scale_percent";
  const std::optional<std::string> text = co_await platformFFI(window).ffiBind().sessionGetUiOption(sessionId, key);
  co_return parseCustomScalePercent(text);
}

QCoro::Task<double> getSessionCustomScale(engine::Engine& window, QUuid sessionId) {
  const int percent = co_await getSessionCustomScalePercent(window, sessionId);
  co_return percentToScale(percent);
}

}  // namespace scale

QCoro::Task<> CanvasModel::updateScrollStyle() {
  auto alive = guardSession(parent_).checked();
  const QUuid session = sessionId;
  const std::optional<std::string> style = co_await alive(platformFFI(window_).ffiBind().sessionGetScrollStyle(session));
  // An unknown text throws out of the coroutine before the assignment, so the previous style stays
  // and no listener is told.
  scrollStyle = style ? scrollStyleFromString(*style) : ScrollStyle::scrollauto;
  if (scrollStyle != ScrollStyle::scrollauto) _resetScroll();
  notifyListeners();
}

QCoro::Task<> CanvasModel::initializeEdgeScrollEdgeThickness() {
  auto alive = guardSession(parent_).checked();
  const QUuid session = sessionId;
  const std::optional<int32_t> thickness =
      co_await alive(platformFFI(window_).ffiBind().sessionGetEdgeScrollEdgeThickness(session));
  // Without a stored value the current thickness stays. Unlike updateEdgeScrollEdgeThickness, this
  // does not notify.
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
