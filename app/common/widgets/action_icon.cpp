/*
 * Draws a square title-bar button by hand and turns pointer events into a hover state, a delayed
 * tooltip and taps. Enter and leave set the hover observable, whose listener asks for the repaint,
 * and both advance a counter that makes older tooltip timers void. A tap needs a left press
 * followed by a left release inside the square. The window is held by a guarded pointer, and once
 * it is gone the button paints nothing and has no tooltip.
 */
#include "common/widgets/action_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <chrono>

#include "common/common.h"
#include "common/theme.h"
#include "common/widgets/tabbar_theme.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "utils/multi_window_manager.h"

namespace common {
namespace {

constexpr std::chrono::milliseconds kTooltipWait{1000};
const QColor kCloseHover(0xFFC42B1C);

QCoro::Task<> bringMainWindowToFront(engine::Engine& window) {
  engine::EncodableValue argument = std::string();
  co_await utils::kestrioWinManager(window).call(consts::WindowType::Main, "main_window_on_top", argument);
}

}  // namespace

ActionIcon::ActionIcon(engine::Engine& window, ActionIconOptions options, QWidget* parent)
    : QWidget(parent), window_(&window), options_(std::move(options)) {
  setFixedSize(options_.boxSize, options_.boxSize);
  setAttribute(Qt::WA_Hover);
  // Repaints on any change of the public observable, so the event handlers need no update() of
  // their own.
  hoverRepaint_ = hover.listen([this] { update(); });
}

QString ActionIcon::tooltipText() const {
  if (options_.message.empty() || !window_) return QString();
  return QString::fromStdString(common::translate(*window_, options_.message));
}

void ActionIcon::paintEvent(QPaintEvent*) {
  if (!window_) return;
  QPainter painter(this);
  const TabbarTheme& theme = common::MyTheme::tabbar(*window_);
  const bool hovered = hover.get();
  if (hovered) painter.fillRect(rect(), options_.isClose ? kCloseHover : theme.hoverColor);
  // The missing tap action is tested first, so an inert close button keeps its grey icon even on
  // the red hover fill.
  QColor color = !options_.onTap                     ? QColor(Qt::gray)
                 : (hovered && options_.isClose)     ? QColor(Qt::white)
                                                     : theme.unselectedIconColor;
  QRectF box(0, 0, options_.iconSize, options_.iconSize);
  box.moveCenter(QRectF(rect()).center());
  paintGlyph(painter, options_.icon, box, color);
}

void ActionIcon::enterEvent(QEnterEvent*) {
  hover.set(true);
  // Each timer remembers the count of its own entry. If the pointer enters (1), leaves (2) and
  // enters again (3), the first timer finds 3 instead of 1 and shows nothing, so the second stay
  // gets its full wait.
  uint64_t entry = ++restingSince_;
  // Translated on entry, so the tip shows the language in force then, not a second later.
  QString tip = tooltipText();
  if (tip.isEmpty()) return;
  engine::singleShot(this, kTooltipWait, [this, entry, tip] {
    if (restingSince_ != entry || !hover.get()) return;
    QToolTip::showText(mapToGlobal(QPoint(0, height())), tip, this);
  });
}

void ActionIcon::leaveEvent(QEvent*) {
  hover.set(false);
  ++restingSince_;
  QToolTip::hideText();
}

void ActionIcon::mousePressEvent(QMouseEvent* event) {
  // Without a tap action the press is not recorded and onTapDown is not called either.
  if (event->button() != Qt::LeftButton || !options_.onTap) return;
  pressed_ = true;
  if (options_.onTapDown) options_.onTapDown(event->globalPosition().toPoint());
}

void ActionIcon::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before any test, so a release outside the square or of another button also ends the
  // press, and a later release cannot tap without a new press.
  bool wasPressed = pressed_;
  pressed_ = false;
  if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()) && options_.onTap) {
    options_.onTap();
  }
}

ActionIcon* addButton(engine::Engine& window, QWidget* parent) {
  // Leaves onTapDown unset, so pressing alone does nothing; the release starts the call to the
  // main window as a task and does not wait for it.
  engine::Engine* w = &window;
  return new ActionIcon(window,
                        {.message = "New Connection",
                         .icon = Glyph::add,
                         .onTap = [w] { engine::spawn(bringMainWindowToFront(*w)); },
                         .isClose = false,
                         .iconSize = 12,
                         .boxSize = 27},
                        parent);
}

}  // namespace common
