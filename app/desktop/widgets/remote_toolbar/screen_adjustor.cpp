/*
 * Measures the screen, decides whether the window can be fitted around the remote display, and
 * does the fitting. The main window sends its screen as JSON, which is decoded into screen_; both
 * the check and the resize read that member, so updateScreen() has to finish before either can
 * succeed. The menu entry runs refresh, check and button creation in that order, and a click
 * starts a resize that refreshes the screen again. The session is held weakly and locked anew
 * after a wait, so a pending step does not keep a closed session alive.
 */
#include "desktop/widgets/remote_toolbar/screen_adjustor.h"

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/multi_window_manager.h"
#include "utils/window_manager.h"

namespace remote_toolbar {

namespace {

// Builds the rectangle from its corners, not from a size: l 0, t 25, r 1440, b 900 gives 1440 by
// 875. A missing or non-numeric key throws, which parseScreenInfo turns into no screen.
QRectF edges(const nlohmann::json& rect) {
  const double l = rect.at("l").get<double>(), t = rect.at("t").get<double>();
  return QRectF(QPointF(l, t), QPointF(rect.at("r").get<double>(), rect.at("b").get<double>()));
}

// None registered counts as none open.
int remoteTabs(engine::Engine& window) {
  try {
    return shared_state::RemoteCountState::find(window).get();
  } catch (const std::out_of_range&) {
    return 0;
  }
}

}  // namespace

std::optional<ScreenInfo> parseScreenInfo(const std::string& text) {
  // An empty answer is returned without a log line, unlike one that fails to decode.
  if (text.empty()) return std::nullopt;
  try {
    const nlohmann::json info = nlohmann::json::parse(text);
    return ScreenInfo{edges(info.at("frame")), edges(info.at("visibleFrame")), info.at("scaleFactor").get<double>()};
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString("Failed to decode screen info " + text + ", " + error.what());
    return std::nullopt;
  }
}

// Pure arithmetic on the values passed in. Lengths in logical units are multiplied by the screen's
// scale before they are added to the frame's.
QRectF fittedFrame(const FitInput& in) {
  const double s = in.screenScale;
  // Frame minus scaled content is what the window adds around its view, and it is kept as it is.
  // With scale 2, frame width 1000, content 490, display 400 at view scale 1, border 2 and right
  // edge 3, the width is 20 + 405 * 2 = 830; a frame that began at 100 then begins at 185.
  const double width = (in.frame.width() - in.content.width() * s) +
                       (in.display.width() * in.viewScale + in.borderWidth + in.rightToEdge) * s;
  const double height = (in.frame.height() - in.content.height() * s) +
                        (in.display.height() * in.viewScale + in.topToEdge + in.bottomToEdge) * s;
  double left = in.frame.left() + (in.frame.width() - width) / 2;
  double top = in.frame.top() + (in.frame.height() - height) / 2;
  // The left and top limits come first and can be overruled below: with bounds from 0 to 1000 and
  // a width of 1200, left is at least 0 here and ends at -200.
  left = std::max(left, in.bounds.left());
  top = std::max(top, in.bounds.top());
  // Last, so that a window larger than the bounds lies on their right and bottom edges.
  if (left + width > in.bounds.right()) left = in.bounds.right() - width;
  if (top + height > in.bounds.bottom()) top = in.bounds.bottom() - height;
  return QRectF(left, top, width, height);
}

ScreenAdjustor::ScreenAdjustor(std::shared_ptr<models::FFI> ffi, std::function<void()> exitFullscreen)
    : window_(ffi->window()), ffi_(ffi), exitFullscreen_(std::move(exitFullscreen)) {}

bool ScreenAdjustor::isFullscreen() const { return state_model::stateGlobal(window_).fullscreen.get(); }

QCoro::Task<> ScreenAdjustor::updateScreen() {
  auto alive = engine::guard(this, window_);
  // Locals of the coroutine, so they stay valid until the call has answered.
  std::string method = "get_window_info";
  engine::EncodableValue argument = std::string();
  utils::MultiWindowCallResult answer =
      co_await alive(utils::kestrioWinManager(window_).call(consts::WindowType::Main, method, argument));
  const std::string* text = answer.result.asString();
  // A failed answer also clears the screen kept from before, so later checks refuse instead of
  // using old sizes.
  screen_ = text ? parseScreenInfo(*text) : std::nullopt;
}

QCoro::Task<bool> ScreenAdjustor::isWindowCanBeAdjusted() {
  auto alive = engine::guard(this, window_);
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) co_return false;
  const QUuid sessionId = session->sessionId;
  // Released before the wait; the id is all the request needs.
  session.reset();
  const std::optional<std::string> style =
      co_await alive(models::platformFFI(window_).ffiBind().sessionGetViewStyle(sessionId));
  // No stored style counts as a style other than "original".
  if (style.value_or("") != "original") co_return false;
  if (remoteTabs(window_) != 1) co_return false;
  if (!screen_) co_return false;
  session = ffi_.lock();
  if (!session) co_return false;
  // A full-screen window may cover the whole screen, any other just the visible part.
  const QRectF area = isFullscreen() ? screen_->frame : screen_->visibleFrame;
  const double border = state_model::stateGlobal(window_).windowBorderWidth.get();
  const models::CanvasModel& canvas = *session->canvasModel;
  // Equality is not enough: with an area 1920 wide, border 2 and right edge 3, a display of 1914
  // fits and one of 1915 does not.
  co_return area.width() > border + canvas.getDisplayWidth() + models::CanvasModel::rightToEdge(window_) &&
      area.height() > models::CanvasModel::topToEdge(window_) + canvas.getDisplayHeight() +
                          models::CanvasModel::bottomToEdge(window_);
}

QCoro::Task<> ScreenAdjustor::doAdjustWindow(QSizeF content) {
  auto alive = engine::guard(this, window_);
  co_await alive(updateScreen());
  if (!screen_) co_return;
  // The bounds are those of the window as it was when asked: the whole screen for a full-screen one.
  const bool fullscreen = isFullscreen();
  // Called after the full-screen flag was read, as it may change that flag, and before the frame
  // is asked for.
  if (exitFullscreen_) exitFullscreen_();
  auto& state = state_model::stateGlobal(window_);
  utils::WindowManager manager(window_, state.windowId);
  const std::optional<QRectF> frame = co_await alive(manager.getFrame());
  // The screen is tested again because another updateScreen() may have cleared it during the wait.
  if (!frame || !screen_) co_return;
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) co_return;
  const models::CanvasModel& canvas = *session->canvasModel;
  // Copies all numbers out of the session and the canvas, so the session can be released before
  // the frame is set.
  const FitInput input{*frame,
                       content,
                       screen_->scaleFactor,
                       canvas.scale,
                       QSizeF(canvas.getDisplayWidth(), canvas.getDisplayHeight()),
                       state.windowBorderWidth.get(),
                       models::CanvasModel::rightToEdge(window_),
                       models::CanvasModel::topToEdge(window_),
                       models::CanvasModel::bottomToEdge(window_),
                       fullscreen ? screen_->frame : screen_->visibleFrame};
  session.reset();
  const bool placed = co_await alive(manager.setFrame(fittedFrame(input)));
  // The maximized flag is cleared just when the new frame was accepted; a refused one leaves the
  // state as it was.
  if (placed) state_model::stateGlobal(window_).setMaximized(false);
}

QCoro::Task<> ScreenAdjustor::doAdjustWindow() {
  // QWidget sizes are in device-independent pixels, the logical unit the other overload expects.
  QWidget* view = window_.view();
  co_await doAdjustWindow(view ? QSizeF(view->size()) : QSizeF());
}

namespace {

// Fills the column with the entry once the window is known to be adjustable; the screen is asked anew,
// as the menu may open before the build's own refresh has its answer.
QCoro::Task<> fillAdjustWindow(QPointer<QWidget> column, QPointer<ScreenAdjustor> adjustor,
                               std::weak_ptr<models::FFI> weak) {
  auto alive = engine::guard(column.data(), adjustor.data());
  co_await alive(adjustor->updateScreen());
  const bool adjustable = co_await alive(adjustor->isWindowCanBeAdjusted());
  std::shared_ptr<models::FFI> session = weak.lock();
  // The column stays empty when the window does not qualify or the session has closed.
  if (!adjustable || !session) co_return;
  const QString label = QString::fromStdString(common::translate(session->window(), "Adjust Window"));
  // The button holds a QPointer, so a click after the adjustor is destroyed does nothing.
  auto item = new MenuButton(session, menuText(label), [adjustor] {
    if (adjustor) engine::spawn(logFailure(adjustor->doAdjustWindow(), "adjust the window"));
  });
  item->setProperty(kEntryProperty, "adjustWindow");
  column->layout()->addWidget(buildPointerTrackWidget(item, session));
  column->layout()->addWidget(menuDivider());
  // The column was handed out empty, so it has to take its new size here.
  column->adjustSize();
}

}  // namespace

// Returns at once with a column that has no parent and gets its entry later; the caller has to
// place it in a widget tree.
QWidget* ScreenAdjustor::adjustWindow() {
  auto column = new QWidget;
  auto layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  engine::spawn(fillAdjustWindow(column, this, ffi_));
  return column;
}

}  // namespace remote_toolbar
