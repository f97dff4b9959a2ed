/*
 * Opens popup menus inside a window's overlay instead of as windows of their own. With an overlay
 * at hand, a show call makes a route, a barrier that fills the overlay and a body holding the
 * items, and returns a task that ends when the route closes. An outside press, a chosen item and
 * Escape all end in MenuRoute::close, which removes the barrier and wakes the waiter through the
 * event loop. A submenu is a further level whose closing is chained to its parent's. Placement is
 * worked out again when the barrier is resized or an item's layout changes.
 */
#include "desktop/widgets/material_mod_popup_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/overlay_host.h"
#include "common/theme.h"
#include "engine/callback_awaiter.h"
#include "engine/engine.h"

namespace material_mod_popup_menu {
namespace {

constexpr int kItemMinHeight = 20;
// A menu row's own style sheet as it was made, before the look's colours went in.
constexpr const char* kRowSheetProperty = "menuRowSheet";
// How long a key's release is waited for after its press closed a menu.
constexpr int kReleaseWaitMs = 1000;

// Draws the widget again after a property its style sheet reads changed.
void repolish(QWidget* widget) {
  // Qt does not look at property selectors such as menuCurrent again when the property changes;
  // unpolishing and polishing makes it do so.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// Eats the next release of a key anywhere in the program, so that a key whose press closed a menu does not
// reach the view that has the focus again; it goes after the release, the next press or a second.
class ReleaseEater : public QObject {
 public:
  explicit ReleaseEater(int key) : key_(key) {
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kReleaseWaitMs, this, [this] { deleteLater(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // deleteLater leaves the filter installed until control is back in the event loop, so the flag
    // stops it from eating a second release in between.
    if (done_) return false;
    // A new press ends the wait and passes through, so its own release reaches the view as usual.
    if (event->type() == QEvent::KeyPress) {
      done_ = true;
      deleteLater();
      return false;
    }
    if (event->type() != QEvent::KeyRelease) return false;
    auto key = static_cast<QKeyEvent*>(event);
    if (key->key() != key_ || key->isAutoRepeat()) return false;
    done_ = true;
    deleteLater();
    return true;
  }

 private:
  int key_;
  bool done_ = false;
};

// The keyboard of one open menu level.
class MenuKeys : public QObject {
 public:
  // Remembers the focus widget in the initializer, before setFocus below moves the focus to the
  // level. As a child of the level, the object goes with it. The body is asked for at each key,
  // because it may be gone by then.
  MenuKeys(QWidget* level, std::function<MenuBody*()> body, std::function<void()> closeLevel)
      : QObject(level), level_(level), body_(std::move(body)), closeLevel_(std::move(closeLevel)),
        previous_(QApplication::focusWidget()) {
    level->setFocusPolicy(Qt::ClickFocus);
    level->installEventFilter(this);
    level->setFocus(Qt::PopupFocusReason);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != level_) return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        event->accept();  // no shortcut of the window runs while a menu is open
        return true;
      // Keys without a meaning here are swallowed too, so nothing typed reaches the widgets under
      // an open menu.
      case QEvent::KeyPress: onKey(static_cast<QKeyEvent*>(event)); return true;
      case QEvent::KeyRelease: return true;
      // Every way of closing hides the barrier, so the focus is handed back here and not in each
      // of them.
      case QEvent::Hide: giveBack(); return false;
      default: return false;
    }
  }

 private:
  void onKey(QKeyEvent* event) {
    MenuBody* body = body_ ? body_() : nullptr;
    switch (event->key()) {
      case Qt::Key_Escape:
        // Made before the close, so that it is in place when the focus is back in the view.
        new ReleaseEater(event->key());
        // Called through a copy, since closing may destroy this object and the member function
        // with it.
        if (auto close = closeLevel_) close();
        break;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (body) body->moveCurrent(event->key() == Qt::Key_Down ? 1 : -1);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Without a current entry, Enter does nothing and the menu stays open.
        if (body && body->currentItem()) {
          new ReleaseEater(event->key());
          body->chooseCurrent();
        }
        break;
      default: break;
    }
  }
  // The focus goes back where it was when the level held it (a level above, or the view under the menu).
  void giveBack() {
    QWidget* focus = QApplication::focusWidget();
    // No focus widget at all counts as held, since hiding the focused widget can leave none. If
    // the focus has already moved elsewhere, it is left there.
    const bool held = !focus || focus == level_ || level_->isAncestorOf(focus);
    if (held && previous_ && previous_->isVisible()) previous_->setFocus(Qt::PopupFocusReason);
  }

  QWidget* level_;
  std::function<MenuBody*()> body_;
  std::function<void()> closeLevel_;
  QPointer<QWidget> previous_;
};

// One open popup menu: the barrier entry on the overlay and whoever awaits its closing.
struct MenuRoute {
  QPointer<common::OverlayHost> host;
  QPointer<QWidget> barrier;
  std::function<void(bool)> deliver;
  bool closed = false;

  // Several paths can close the same route: a choice, Escape, an outside press or the parent's
  // destruction. The flag is set before the barrier is removed, so a call that comes back during
  // the removal returns at once.
  void close() {
    if (closed) return;
    closed = true;
    if (host && barrier) host->remove(barrier);
    if (auto done = std::move(deliver)) {
      // Queued, so that the awaiting coroutine resumes from the event loop and not inside the
      // click handler of an item that is being removed.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done(true); }, Qt::QueuedConnection);
    }
  }
};

// Where a body of that size stands in an overlay of that size.
using Placement = std::function<QRect(QSize menu, QSize overlay)>;

// Fills the overlay without drawing; a press outside the menu closes it.
class MenuBarrier : public QWidget {
 public:
  MenuBarrier(RelativeRect anchor, MenuSide side, std::function<void()> close)
      : anchor_(anchor), side_(side), close_(std::move(close)) {
    setObjectName("menuBarrier");
  }
  void setBody(MenuBody* body) { body_ = body; }
  // A placement of its own in place of the anchor's: a submenu's, or a menu's beside a bar.
  void setPlacement(Placement placement) { placement_ = std::move(placement); }
  // The body at its natural size for the anchor, kept inside.
  void placeBody() {
    if (!body_) return;
    // Takes the natural size afresh each time, so a menu that was shortened grows back when the
    // overlay does.
    body_->setGeometry(placement_ ? placement_(body_->naturalSize(), size())
                                  : menuGeometry(anchor_, body_->naturalSize(), size(), side_));
  }
  MenuBody* body() const { return body_; }
  RelativeRect anchor() const { return anchor_; }
  MenuSide side() const { return side_; }

 protected:
  void resizeEvent(QResizeEvent*) override { placeBody(); }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted in both cases, so the press that closes a menu does not also act on the view under
    // it.
    event->accept();
    if (!body_ || !body_->geometry().contains(event->position().toPoint())) close_();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

 private:
  RelativeRect anchor_;
  MenuSide side_;
  std::function<void()> close_;
  QPointer<MenuBody> body_;
  Placement placement_;
};

// The route is taken by value, so the coroutine keeps it alive until the closing is delivered. A
// route closed before the wait began has no one left to deliver later, so it is answered at once.
QCoro::Task<> awaitClosing(std::shared_ptr<MenuRoute> route) {
  engine::CallbackAwaiter<bool> closing([route](std::function<void(bool)> deliver) {
    if (route->closed) {
      deliver(true);
    } else {
      route->deliver = std::move(deliver);
    }
  });
  co_await closing;
}

// A finished task for calls that open no menu: awaiting it goes straight on.
QCoro::Task<> closedAlready() { co_return; }

}  // namespace

PopupMenuItem::PopupMenuItem(QWidget* content, std::function<void()> onTap, QMargins padding) : content_(content) {
  setFlat(true);
  setProperty(kMenuEntryProperty, true);
  // A focusable row would take the keyboard from the level on a click, and MenuKeys handles keys
  // sent to the level itself.
  setFocusPolicy(Qt::NoFocus);
  setObjectName("popupMenuItem");
  setStyleSheet("QPushButton#popupMenuItem { text-align: left; border: none; border-radius: 0; padding: 0;"
                " background: transparent; color: palette(window-text); }"
                " QPushButton#popupMenuItem:hover, QPushButton#popupMenuItem[menuCurrent=\"true\"] {"
                " background: palette(midlight); }"
                " QPushButton#popupMenuItem[entryDisabled=\"true\"]:hover { background: transparent; }");
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  // The content takes the item's whole width, so that a click anywhere on the row reaches it.
  if (content_) layout->addWidget(content_, 1, Qt::AlignVCenter);
  // The tap runs before the menu closes, and closeMenuOf then walks up from this item, so the item
  // must still exist when onTap returns.
  QObject::connect(this, &QPushButton::clicked, this, [this, onTap = std::move(onTap)] {
    if (onTap) onTap();
    closeMenuOf(this);
  });
}

// Content with a maximum width asks for all of it, even when its hint is smaller: a hint of 50, a
// maximum of 200 and margins of 8 on each side give 216. The height does not go below
// kItemMinHeight.
QSize PopupMenuItem::sizeHint() const {
  QSize inner = content_ ? content_->sizeHint().expandedTo(content_->minimumSize()) : QSize(0, 0);
  if (content_ && content_->maximumWidth() < QWIDGETSIZE_MAX) inner.setWidth(content_->maximumWidth());
  QMargins m = layout()->contentsMargins();
  return QSize(inner.width() + m.left() + m.right(), std::max(kItemMinHeight, inner.height() + m.top() + m.bottom()));
}

// The item stays an enabled widget for Qt; the property turns off its hover fill and makes
// moveCurrent and chooseCurrent pass over it.
void PopupMenuItem::setEntryDisabled(bool disabled) {
  if (entryDisabled() == disabled) return;
  setProperty("entryDisabled", disabled);
  repolish(this);
}

bool PopupMenuItem::entryDisabled() const { return property("entryDisabled").toBool(); }

// The button that really acts may be the content or lie inside it; a click on the outer item would
// miss its handler. The item itself is the fallback.
QAbstractButton* PopupMenuItem::pressTarget() {
  if (content_) {
    if (auto own = dynamic_cast<QAbstractButton*>(content_)) return own;
    if (auto row = content_->findChild<QAbstractButton*>()) return row;
  }
  return this;
}

PopupMenuDivider::PopupMenuDivider(int height) {
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(height);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("background: transparent;");
  auto line = new QFrame(this);
  line->setObjectName("menuDividerLine");
  line->setStyleSheet("background: palette(mid);");
  auto layout = new QVBoxLayout(this);
  // The margins and the one-pixel line add up to the height for odd and even values: 9 gives 4 + 1
  // + 4, and 8 gives 4 + 1 + 3.
  layout->setContentsMargins(0, height / 2, 0, height - height / 2 - 1);
  line->setFixedHeight(1);
  layout->addWidget(line);
}

// The layout takes the items as children of the scrolled column, so they are deleted with the
// body, while items_ and sizes_ stay parallel by index. Without an elevation the shadow uses 8: a
// blur radius of 16 and an offset of 2.
MenuBody::MenuBody(std::vector<QWidget*> items, std::function<void()> closer, std::optional<double> elevation,
                   MenuStyle style)
    : items_(std::move(items)), sizes_(items_.size()), closer_(std::move(closer)), style_(style) {
  setObjectName("menuBody");
  setAttribute(Qt::WA_StyledBackground);

  auto shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(elevation.value_or(8) * 2);
  shadow->setOffset(0, elevation.value_or(8) / 4);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  auto outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The column follows the viewport's width, so a body shorter than its natural height scrolls
  // vertically and its rows still fill the width.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto column = new QWidget;
  auto layout = new QVBoxLayout(column);
  layout->setContentsMargins(style_.padding);
  layout->setSpacing(0);
  for (QWidget* item : items_) {
    item->installEventFilter(this);
    layout->addWidget(item);
  }
  // Takes up spare height, so the rows stay together at the top.
  layout->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll);
}

// The size without any limit from the overlay; the geometry functions cut it down. Rows of 120 by
// 30 and 90 by 20 with a padding of 4 all round give 128 by 58.
QSize MenuBody::naturalSize() const {
  int width = 0, height = style_.padding.top() + style_.padding.bottom();
  for (QWidget* item : items_) {
    QSize hint = item->sizeHint().expandedTo(item->minimumSize());
    width = std::max(width, hint.width());
    height += hint.height();
  }
  return {width + style_.padding.left() + style_.padding.right(), height};
}

bool MenuBody::eventFilter(QObject* watched, QEvent* event) {
  // An item whose content arrives later grows the menu.
  if (event->type() == QEvent::LayoutRequest) {
    if (auto barrier = dynamic_cast<MenuBarrier*>(parentWidget())) {
      QPointer<MenuBarrier> placed = barrier;
      // Queued, so that the placing runs after the layout has dealt with the request and not in
      // the middle of it.
      QMetaObject::invokeMethod(barrier, [placed] {
        if (placed) placed->placeBody();
      }, Qt::QueuedConnection);
    }
  }
  if (event->type() == QEvent::Resize) {
    auto it = std::find(items_.begin(), items_.end(), watched);
    if (it != items_.end()) sizes_[static_cast<size_t>(it - items_.begin())] = static_cast<QWidget*>(watched)->size();
  }
  // The filter just observes; the items still get their events.
  return false;
}

void MenuBody::showEvent(QShowEvent*) {
  // The look is read on showing and not in the constructor, which runs before openMenu gives the
  // body a parent. The mode is listened to once, however often the body is shown.
  paintLook();
  engine::Engine* window = engine::Engine::of(this);
  if (window && !lookWatch_) lookWatch_ = common::MyTheme::shell(*window).mode.listen([this] { paintLook(); });
}

void MenuBody::paintLook() {
  // Disabled entries in the theme's disabled text colour, whatever the window's sheet gives text.
  const QString sheet =
      QString("QWidget:disabled { color: %1; }").arg(common::MyTheme::disabledTextOf(this).name(QColor::HexArgb));
  // Setting a sheet restyles the whole subtree, so an unchanged one is not set again.
  if (styleSheet() != sheet) setStyleSheet(sheet);
  // Hovered and current rows take the look's hover colour: their sheets fill them with "palette(midlight)",
  // which a widget below a style sheet takes from the program's default look.
  const QString hover = common::MyTheme::hoverOf(this).name(QColor::HexArgb);
  for (QAbstractButton* row : findChildren<QAbstractButton*>()) {
    if (!row->property(kMenuEntryProperty).toBool()) continue;
    // The replacement removes the placeholder from the row's live sheet. Without the saved
    // original, the next change of look would find nothing to replace and the old hover colour
    // would stay.
    if (!row->property(kRowSheetProperty).isValid()) row->setProperty(kRowSheetProperty, row->styleSheet());
    const QString sheet = row->property(kRowSheetProperty).toString().replace("palette(midlight)", hover);
    if (row->styleSheet() != sheet) row->setStyleSheet(sheet);
  }
}

void MenuBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(common::MyTheme::surfaceOf(this));
  if (style_.border) {
    painter.setPen(QPen(*style_.border, 1));
    // A one-pixel pen is centred on its path; half a pixel inwards puts the line on whole pixels,
    // where none of it is cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style_.radius, style_.radius);
  } else {
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(rect(), style_.radius, style_.radius);
  }
}

namespace {

// Dividers, plain widgets and buttons without the entry property are not stops for the keyboard,
// nor are entries disabled in either way.
bool choosable(QWidget* item) {
  auto button = dynamic_cast<QAbstractButton*>(item);
  if (!button || !button->property(kMenuEntryProperty).toBool() || !button->isEnabled()) return false;
  auto entry = dynamic_cast<PopupMenuItem*>(item);
  return !entry || !entry->entryDisabled();
}

}  // namespace

void MenuBody::moveCurrent(int step) {
  // The entries shown, top to bottom, also those inside a section of the menu.
  std::vector<std::pair<int, QWidget*>> shown;
  // findChildren follows the object tree and not the screen, hence the sort by height in the menu.
  // isVisibleTo leaves out rows hidden within the body.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(this) && choosable(button)) shown.emplace_back(button->mapTo(this, QPoint()).y(), button);
  }
  if (shown.empty()) return;
  std::stable_sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a.first < b.first; });
  const int count = static_cast<int>(shown.size());
  auto at = std::find_if(shown.begin(), shown.end(), [&](auto& e) { return e.second == current_.data(); });
  // Without a current entry the start lies just outside the list: with three entries, down goes
  // from -1 to 0 and up from 3 to 2.
  const int from = at == shown.end() ? (step > 0 ? -1 : count) : static_cast<int>(at - shown.begin());
  // Wraps at both ends, adding count because the remainder of a negative number is negative: of
  // three, 2 + 1 gives 0, and 0 - 1 gives 2.
  const int index = ((from + step) % count + count) % count;
  if (current_) {
    current_->setProperty("menuCurrent", false);
    repolish(current_);
  }
  current_ = shown[static_cast<size_t>(index)].second;
  current_->setProperty("menuCurrent", true);
  repolish(current_);
  // Matters when the menu was shortened and its rows scroll.
  if (auto scroll = findChild<QScrollArea*>()) scroll->ensureWidgetVisible(current_, 0, 0);
}

bool MenuBody::chooseCurrent() {
  // Checked again, because the entry may have been disabled or deleted since it became current.
  // Passing the check also proves that the cast below is right.
  if (!current_ || !choosable(current_)) return false;
  QAbstractButton* target = static_cast<QAbstractButton*>(current_.data());
  if (auto entry = dynamic_cast<PopupMenuItem*>(current_.data())) target = entry->pressTarget();
  target->click();
  return true;
}

void takeMenuKeys(QWidget* level, std::function<MenuBody*()> body, std::function<void()> closeLevel) {
  new MenuKeys(level, std::move(body), std::move(closeLevel));
}

void MenuBody::close() {
  // The closer is copied first, since running it may destroy this body and the member with it.
  if (auto closer = closer_) closer();
}

MenuBody* MenuBody::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto body = dynamic_cast<MenuBody*>(w)) return body;
  }
  return nullptr;
}

// False means that nothing was closed: the widget is in no menu, or its body does not allow
// closing now.
bool closeMenuOf(QWidget* widget) {
  MenuBody* body = MenuBody::of(widget);
  if (!body || !body->canClose()) return false;
  body->close();
  return true;
}

// Moves the menu to fit and shrinks it just when it is larger than the overlay, so it may cover
// its anchor. In an overlay of 400 by 300, a menu of 200 by 100 anchored below (300, 10) lands at
// x 200, y 10.
QRect menuGeometry(RelativeRect anchor, QSize menu, QSize overlay, MenuSide side) {
  int width = std::min(menu.width(), overlay.width());
  int height = std::min(menu.height(), overlay.height());
  int x = qRound(anchor.left), y = qRound(anchor.top);
  if (side == MenuSide::above) y -= height;
  if (side == MenuSide::left) x -= width;
  if (x < 0) {
    x = 0;
  } else if (x + width > overlay.width()) {
    x = overlay.width() - width;
  }
  if (y < 0) {
    y = 0;
  } else if (y + height > overlay.height()) {
    y = overlay.height() - height;
  }
  return {x, y, width, height};
}

// Shortens the menu where menuGeometry would push it over the anchor, and keeps that function's
// sliding along the other axis. Above an anchor at y 80, a menu 120 high becomes 80 high at y 0;
// menuGeometry alone would keep 120 and cover the anchor.
QRect besideGeometry(RelativeRect anchor, QSize menu, QSize overlay, MenuSide side) {
  QRect place = menuGeometry(anchor, menu, overlay, side);
  const int x = qRound(anchor.left), y = qRound(anchor.top);
  switch (side) {
    case MenuSide::below:
      place.setRect(place.x(), y, place.width(), std::min(menu.height(), std::max(0, overlay.height() - y)));
      break;
    case MenuSide::above: {
      const int height = std::min(menu.height(), std::max(0, y));
      place.setRect(place.x(), y - height, place.width(), height);
      break;
    }
    case MenuSide::right:
      place.setRect(x, place.y(), std::min(menu.width(), std::max(0, overlay.width() - x)), place.height());
      break;
    case MenuSide::left: {
      const int width = std::min(menu.width(), std::max(0, x));
      place.setRect(x - width, place.y(), width, place.height());
      break;
    }
  }
  return place;
}

QRect submenuGeometry(QRect parent, int top, QSize menu, QSize overlay, RelativeRect parentAnchor, MenuSide parentSide) {
  const int width = std::min(menu.width(), overlay.width());
  // Above a bottom bar or below a top one, never over it: shortened to the room there, where it scrolls.
  const int bottomEnd = parentSide == MenuSide::above ? qRound(parentAnchor.top) : overlay.height();
  // A parent opened below a bar sets the upper limit just when it really starts at or under that
  // bar; otherwise the overlay's top is the limit.
  const int topEnd =
      parentSide == MenuSide::below && parent.top() >= qRound(parentAnchor.top) ? qRound(parentAnchor.top) : 0;
  const int height = std::clamp(std::min(menu.height(), overlay.height()), 0, std::max(0, bottomEnd - topEnd));
  // The room on each side of the parent, up to the bar the parent opened beside.
  const int rightEnd = parentSide == MenuSide::left ? qRound(parentAnchor.left) : overlay.width();
  const int leftEnd = parentSide == MenuSide::right ? qRound(parentAnchor.left) : 0;
  // QRect::right is the last column inside the rectangle, so the first free one is one further.
  const int roomRight = rightEnd - (parent.right() + 1);
  const int roomLeft = parent.left() - leftEnd;
  const bool preferLeft = parentSide == MenuSide::left;
  // The preferred side wins when the menu fits there or when it has at least as much room as the
  // other. A parent from x 300 to 500 in an overlay 600 wide has 100 on the right and 300 on the
  // left, so a menu 150 wide goes left, to x 150.
  bool left = preferLeft ? roomLeft >= width || roomLeft >= roomRight : !(roomRight >= width || roomRight >= roomLeft);
  int x = left ? parent.left() - width : parent.right() + 1;
  // With too little room on both sides the submenu stays in the overlay and overlaps its parent.
  x = std::clamp(x, 0, std::max(0, overlay.width() - width));
  // Level with the entry, moved up as far as its lower end needs: top 250, height 100 and a limit
  // of 300 give 200. The upper limit wins over both.
  const int y = std::max(topEnd, std::min(top, bottomEnd - height));
  return {x, y, width, height};
}

namespace {

// The menu on its barrier; closeAll closes it and every level it belongs to.
QCoro::Task<> openMenu(const std::shared_ptr<MenuRoute>& route, common::OverlayHost* overlay,
                       std::vector<QWidget*> items, RelativeRect position, std::optional<double> elevation,
                       std::function<void()> closeParents, MenuStyle style = {}, MenuSide side = MenuSide::below,
                       Placement placement = {}) {
  route->host = overlay;
  // Closes this level first and then the ones above it. Items and outside presses use this, so a
  // choice in a submenu closes the whole chain.
  auto closeAll = [route, closeParents] {
    route->close();
    if (closeParents) closeParents();
  };
  auto barrier = new MenuBarrier(position, side, closeAll);
  barrier->setPlacement(std::move(placement));
  auto body = new MenuBody(std::move(items), closeAll, elevation, style);
  // Body and placement are in place before the insert, so a resize event that comes with it can
  // already place the body.
  body->setParent(barrier);
  barrier->setBody(body);
  route->barrier = barrier;
  overlay->insert(barrier);
  // Escape closes this level alone: a submenu gives the keyboard back to its parent.
  QPointer<MenuBarrier> level = barrier;
  takeMenuKeys(barrier, [level]() -> MenuBody* { return level ? level->body() : nullptr; }, [route] { route->close(); });
  return awaitClosing(route);
}

}  // namespace

QCoro::Task<> showMenu(QWidget* context, std::vector<QWidget*> items, RelativeRect position,
                       std::optional<double> elevation) {
  engine::Engine* window = engine::Engine::of(context);
  common::OverlayHost* overlay = window ? common::windowOverlay(*window) : nullptr;
  if (!overlay) {
    // The call takes over the items, so they are deleted here when no menu will hold them; the
    // other show functions do the same.
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  return openMenu(std::make_shared<MenuRoute>(), overlay, std::move(items), position, elevation, {});
}

QCoro::Task<> showMenuBeside(QWidget* context, std::vector<QWidget*> items, QPoint anchor, MenuSide side,
                             MenuStyle style) {
  engine::Engine* window = engine::Engine::of(context);
  common::OverlayHost* overlay = window ? common::windowOverlay(*window) : nullptr;
  if (!overlay) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  const RelativeRect position = RelativeRect::fromPoint(anchor, overlay->covered()->size());
  // Kept as a function and not as a rectangle, because the place is needed again for each new size
  // of the overlay or the menu.
  Placement placement = [position, side](QSize menu, QSize room) { return besideGeometry(position, menu, room, side); };
  return openMenu(std::make_shared<MenuRoute>(), overlay, std::move(items), position, std::nullopt, {}, style, side,
                  std::move(placement));
}

QCoro::Task<> showMenuAt(engine::Engine& window, std::vector<QWidget*> items, QPoint globalPosition,
                         std::optional<double> elevation) {
  common::OverlayHost* overlay = common::windowOverlay(window);
  if (!overlay) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  QWidget* covered = overlay->covered();
  // Menus are placed in the overlay's coordinates, so the screen position is converted first.
  const RelativeRect anchor = RelativeRect::fromPoint(covered->mapFromGlobal(globalPosition), covered->size());
  return openMenu(std::make_shared<MenuRoute>(), overlay, std::move(items), anchor, elevation, {});
}

QCoro::Task<> showSubmenu(QWidget* entry, std::vector<QWidget*> items, std::optional<double> elevation,
                          MenuStyle style) {
  engine::Engine* window = engine::Engine::of(entry);
  common::OverlayHost* overlay = window ? common::windowOverlay(*window) : nullptr;
  MenuBody* parent = MenuBody::of(entry);
  // A submenu needs an entry that sits inside a menu body; there is no parent to stand beside or
  // to close otherwise.
  if (!overlay || !parent) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  QWidget* covered = overlay->covered();
  QPointer<MenuBody> parentBody = parent;
  // The parent's close runs its own closeAll, which goes on to its parent, so a choice three
  // levels deep closes all three.
  auto closeParent = [parentBody] {
    if (parentBody) parentBody->close();
  };
  // Beside the parent's edge, level with the entry, clear of what the parent opened away from.
  auto parentLevel = dynamic_cast<MenuBarrier*>(parent->parentWidget());
  const RelativeRect parentAnchor = parentLevel ? parentLevel->anchor() : RelativeRect{};
  const MenuSide parentSide = parentLevel ? parentLevel->side() : MenuSide::below;
  QPointer<QWidget> shownEntry = entry;
  // Raised by the top padding, so that the submenu's first row lines up with the entry: with an
  // entry at y 120 and a padding of 6, the menu starts at 114. This value serves once the entry is
  // gone.
  const int entryTop = entry->mapTo(covered, QPoint(0, -style.padding.top())).y();
  Placement placement = [parentBody, shownEntry, covered, parentAnchor, parentSide, entryTop, top = style.padding.top()](
                            QSize menu, QSize overlay) {
    // The parent's place is read at each placing, because the parent may itself have moved or
    // grown since the submenu opened.
    const QRect beside = parentBody ? QRect(parentBody->mapTo(covered, QPoint()), parentBody->size()) : QRect();
    const int rowTop = shownEntry ? shownEntry->mapTo(covered, QPoint(0, -top)).y() : entryTop;
    return submenuGeometry(beside, rowTop, menu, overlay, parentAnchor, parentSide);
  };
  auto route = std::make_shared<MenuRoute>();
  std::weak_ptr<MenuRoute> weak = route;
  // A parent that goes without closing its submenu takes it along. The weak pointer keeps this
  // connection, which can last as long as the parent body, from holding a closed route.
  QObject::connect(parent, &QObject::destroyed, overlay, [weak] {
    if (auto open = weak.lock()) open->close();
  });
  // The level keeps its parent's anchor and side, so that a level opened from it keeps clear of the bar too.
  return openMenu(route, overlay, std::move(items), parentAnchor, elevation, closeParent, style, parentSide,
                  std::move(placement));
}

}  // namespace material_mod_popup_menu
