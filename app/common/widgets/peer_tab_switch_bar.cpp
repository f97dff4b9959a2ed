/*
 * Draws the peer tabs as a row of equal cells and turns mouse events into tap, reorder and
 * right-click callbacks. Painting, hit testing and drop targets share one grid of kTabWidth cells,
 * so a position is an index into tabs_, while the tap callback receives the tab number stored
 * there. A left press records the position, movement may turn it into a drag, and the release
 * decides which callback runs. The bar does not reorder or select anything itself: order and
 * current tab change only through setTabs.
 */
#include "common/widgets/peer_tab_switch_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "models/global_ffi.h"
#include "common/widgets/peer_icons.h"
#include "models/model.h"
#include "models/peer_tab_model.h"

namespace {

QPixmap tabIcon(int tab, const QColor& colour) {
  switch (tab) {
    case 0: return peer_icons::icon("clock", 18, colour);
    case 1: return peer_icons::icon("star", 18, colour);
    case 2: return peer_icons::icon("compass", 18, colour);
    case 3: return icon_font::glyph("AddressBook", 0xE602, 18, colour);
    case 4: return icon_font::glyph("DeviceGroup", 0xE748, 18, colour);
    default: return peer_icons::icon("help", 18, colour);
  }
}

class RightClickFilter : public QObject {
 public:
  RightClickFilter(QObject* parent, std::function<void(QPoint)> open) : QObject(parent), open_(std::move(open)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning true consumes the press, so the widget's own mousePressEvent does not see it.
    // buttons() holds all buttons that are down, so a right press while the left one is held opens
    // nothing.
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->buttons() != Qt::RightButton) return false;
    open_(mouse->globalPosition().toPoint());
    return true;
  }

 private:
  std::function<void(QPoint)> open_;
};

}  // namespace

void listenForVisibilityMenu(QWidget* widget, std::function<void(QPoint)> open) {
  // installEventFilter takes no ownership; the widget as parent deletes the filter.
  widget->installEventFilter(new RightClickFilter(widget, std::move(open)));
}

PeerTabSwitchBar::PeerTabSwitchBar(engine::Engine& window, Handlers handlers, QWidget* parent)
    : QWidget(parent), window_(window), handlers_(std::move(handlers)) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
  setFixedHeight(32);
  if (handlers_.rightClick) listenForVisibilityMenu(this, handlers_.rightClick);
}

void PeerTabSwitchBar::setTabs(std::vector<int> tabs, int current) {
  if (tabs == tabs_ && current == current_) return;
  tabs_ = std::move(tabs);
  current_ = current;
  updateGeometry();
  update();
}

QSize PeerTabSwitchBar::sizeHint() const { return {static_cast<int>(tabs_.size()) * kTabWidth, 32}; }

QRect PeerTabSwitchBar::tabRect(int position) const { return QRect(position * kTabWidth, 0, kTabWidth, 32); }

int PeerTabSwitchBar::positionAt(QPoint point) const {
  // Integer division rounds towards zero, so x = -5 would give position 0; hence the separate test
  // for a negative x. With 40-wide tabs, x = 85 gives 2.
  const int position = point.x() / kTabWidth;
  return point.x() >= 0 && position < static_cast<int>(tabs_.size()) ? position : -1;
}

void PeerTabSwitchBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor selected = palette().text().color();
  QColor unselected = selected;
  unselected.setAlphaF(0.45);
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const QRect rect = tabRect(i);
    const bool current = tabs_[i] == current_;
    if (i == hovered_ && !current) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(palette().window());
      painter.drawRoundedRect(rect.adjusted(2, 3, -2, -3), 6, 6);
    }
    const QColor colour = current ? selected : unselected;
    // The first cell's centre is (19, 15), so its icon starts at (11, 7): 18 pixels wide, with 11
    // left free on both sides.
    painter.drawPixmap(rect.center() - QPoint(8, 8), tabIcon(tabs_[i], colour));
    if (current) painter.fillRect(QRect(rect.left() + 8, rect.bottom() - 1, rect.width() - 16, 2), colour);
  }
}

void PeerTabSwitchBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = positionAt(event->position().toPoint());
  pressPoint_ = event->position().toPoint();
  dragging_ = false;
}

void PeerTabSwitchBar::mouseMoveEvent(QMouseEvent* event) {
  const int at = positionAt(event->position().toPoint());
  if (at != hovered_) {
    hovered_ = at;
    update();
  }
  // Distance is |dx| + |dy|: 4 across and 3 down make 7 and start a drag. The flag stays set until
  // the next press, even if the pointer comes back.
  if (pressed_ >= 0 && (event->position().toPoint() - pressPoint_).manhattanLength() > 6) dragging_ = true;
}

void PeerTabSwitchBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ < 0) return;
  const int from = pressed_;
  pressed_ = -1;
  if (dragging_) {
    // The gap the tab is dropped into, counted before it is taken out.
    const int gap = std::clamp((event->position().toPoint().x() + kTabWidth / 2) / kTabWidth, 0,
                               static_cast<int>(tabs_.size()));
    // With three tabs, a release at x = 70 gives (70 + 20) / 40 = 2, the gap before the third tab;
    // x = 130 gives 3, the end of the row.
    if (handlers_.reorder) handlers_.reorder(from, gap);
    return;
  }
  // A tap counts only when it ends on the tab it began on. The comparison also keeps from inside
  // tabs_ if setTabs shortened the row in between.
  if (handlers_.tap && positionAt(event->position().toPoint()) == from) handlers_.tap(tabs_[from]);
}

void PeerTabSwitchBar::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

bool PeerTabSwitchBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int at = positionAt(help->pos());
    if (at < 0) {
      QToolTip::hideText();
    } else {
      const QString tip = models::globalFFI(window_).peerTabModel->tabTooltip(tabs_[at]);
      QToolTip::showText(mapToGlobal(tabRect(at).topLeft() - QPoint(0, 28)), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}
