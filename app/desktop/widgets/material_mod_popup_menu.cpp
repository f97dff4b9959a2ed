#include "desktop/widgets/material_mod_popup_menu.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "common/overlay_host.h"
#include "common/theme.h"
#include "engine/callback_awaiter.h"
#include "engine/engine.h"

namespace material_mod_popup_menu {
namespace {

constexpr int kItemMinHeight = 20;
constexpr int kVerticalPadding = 8;

// One open popup menu: the barrier entry on the overlay and whoever awaits its closing.
struct MenuRoute {
  QPointer<common::OverlayHost> host;
  QPointer<QWidget> barrier;
  std::function<void(bool)> deliver;
  bool closed = false;

  void close() {
    if (closed) return;
    closed = true;
    if (host && barrier) host->remove(barrier);
    if (auto done = std::move(deliver)) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done(true); }, Qt::QueuedConnection);
    }
  }
};

// Fills the overlay without drawing; a press outside the menu closes it.
class MenuBarrier : public QWidget {
 public:
  MenuBarrier(RelativeRect anchor, std::function<void()> close) : anchor_(anchor), close_(std::move(close)) {
    setObjectName("menuBarrier");
  }
  void setBody(MenuBody* body) { body_ = body; }
  // The body at its natural size for the anchor, kept inside.
  void placeBody() {
    if (body_) body_->setGeometry(menuGeometry(anchor_, body_->naturalSize(), size()));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { placeBody(); }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (!body_ || !body_->geometry().contains(event->position().toPoint())) close_();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

 private:
  RelativeRect anchor_;
  std::function<void()> close_;
  QPointer<MenuBody> body_;
};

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

QCoro::Task<> closedAlready() { co_return; }

}  // namespace

PopupMenuItem::PopupMenuItem(QWidget* content, std::function<void()> onTap, QMargins padding) : content_(content) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  setObjectName("popupMenuItem");
  setStyleSheet("QPushButton#popupMenuItem { text-align: left; border: none; border-radius: 0; padding: 0;"
                " background: transparent; color: palette(window-text); }"
                " QPushButton#popupMenuItem:hover { background: palette(midlight); }");
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  // The content takes the item's whole width, so that a click anywhere on the row reaches it.
  if (content_) layout->addWidget(content_, 1, Qt::AlignVCenter);
  QObject::connect(this, &QPushButton::clicked, this, [this, onTap = std::move(onTap)] {
    if (onTap) onTap();
    closeMenuOf(this);
  });
}

QSize PopupMenuItem::sizeHint() const {
  QSize inner = content_ ? content_->sizeHint().expandedTo(content_->minimumSize()) : QSize(0, 0);
  if (content_ && content_->maximumWidth() < QWIDGETSIZE_MAX) inner.setWidth(content_->maximumWidth());
  QMargins m = layout()->contentsMargins();
  return QSize(inner.width() + m.left() + m.right(), std::max(kItemMinHeight, inner.height() + m.top() + m.bottom()));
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
  layout->setContentsMargins(0, height / 2, 0, height - height / 2 - 1);
  line->setFixedHeight(1);
  layout->addWidget(line);
}

MenuBody::MenuBody(std::vector<QWidget*> items, std::function<void()> closer, std::optional<double> elevation)
    : items_(std::move(items)), sizes_(items_.size()), closer_(std::move(closer)) {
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
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto column = new QWidget;
  auto layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
  layout->setSpacing(0);
  for (QWidget* item : items_) {
    item->installEventFilter(this);
    layout->addWidget(item);
  }
  layout->addStretch(1);
  scroll->setWidget(column);
  outer->addWidget(scroll);
}

QSize MenuBody::naturalSize() const {
  int width = 0, height = 2 * kVerticalPadding;
  for (QWidget* item : items_) {
    QSize hint = item->sizeHint().expandedTo(item->minimumSize());
    width = std::max(width, hint.width());
    height += hint.height();
  }
  return {width, height};
}

bool MenuBody::eventFilter(QObject* watched, QEvent* event) {
  // An item whose content arrives later grows the menu.
  if (event->type() == QEvent::LayoutRequest) {
    if (auto barrier = dynamic_cast<MenuBarrier*>(parentWidget())) {
      QPointer<MenuBarrier> placed = barrier;
      QMetaObject::invokeMethod(barrier, [placed] {
        if (placed) placed->placeBody();
      }, Qt::QueuedConnection);
    }
  }
  if (event->type() == QEvent::Resize) {
    auto it = std::find(items_.begin(), items_.end(), watched);
    if (it != items_.end()) sizes_[static_cast<size_t>(it - items_.begin())] = static_cast<QWidget*>(watched)->size();
  }
  return false;
}

void MenuBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(common::MyTheme::surfaceOf(this));
  painter.drawRoundedRect(rect(), 4, 4);
}

void MenuBody::close() {
  if (auto closer = closer_) closer();
}

MenuBody* MenuBody::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto body = dynamic_cast<MenuBody*>(w)) return body;
  }
  return nullptr;
}

bool closeMenuOf(QWidget* widget) {
  MenuBody* body = MenuBody::of(widget);
  if (!body || !body->canClose()) return false;
  body->close();
  return true;
}

QRect menuGeometry(RelativeRect anchor, QSize menu, QSize overlay) {
  int width = std::min(menu.width(), overlay.width());
  int height = std::min(menu.height(), overlay.height());
  int x = qRound(anchor.left), y = qRound(anchor.top);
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

namespace {

// The menu on its barrier; closeAll closes it and every level it belongs to.
QCoro::Task<> openMenu(const std::shared_ptr<MenuRoute>& route, common::OverlayHost* overlay,
                       std::vector<QWidget*> items, RelativeRect position, std::optional<double> elevation,
                       std::function<void()> closeParents) {
  route->host = overlay;
  auto closeAll = [route, closeParents] {
    route->close();
    if (closeParents) closeParents();
  };
  auto barrier = new MenuBarrier(position, closeAll);
  auto body = new MenuBody(std::move(items), closeAll, elevation);
  body->setParent(barrier);
  barrier->setBody(body);
  route->barrier = barrier;
  overlay->insert(barrier);
  return awaitClosing(route);
}

}  // namespace

QCoro::Task<> showMenu(QWidget* context, std::vector<QWidget*> items, RelativeRect position,
                       std::optional<double> elevation) {
  engine::Engine* window = engine::Engine::of(context);
  common::OverlayHost* overlay = window ? common::windowOverlay(*window) : nullptr;
  if (!overlay) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  return openMenu(std::make_shared<MenuRoute>(), overlay, std::move(items), position, elevation, {});
}

QCoro::Task<> showMenuAt(engine::Engine& window, std::vector<QWidget*> items, QPoint globalPosition,
                         std::optional<double> elevation) {
  common::OverlayHost* overlay = common::windowOverlay(window);
  if (!overlay) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  QWidget* covered = overlay->covered();
  const RelativeRect anchor = RelativeRect::fromPoint(covered->mapFromGlobal(globalPosition), covered->size());
  return openMenu(std::make_shared<MenuRoute>(), overlay, std::move(items), anchor, elevation, {});
}

QCoro::Task<> showSubmenu(QWidget* entry, std::vector<QWidget*> items, std::optional<double> elevation) {
  engine::Engine* window = engine::Engine::of(entry);
  common::OverlayHost* overlay = window ? common::windowOverlay(*window) : nullptr;
  MenuBody* parent = MenuBody::of(entry);
  if (!overlay || !parent) {
    for (QWidget* item : items) delete item;
    return closedAlready();
  }
  QWidget* covered = overlay->covered();
  const QPoint corner = entry->mapTo(covered, QPoint(entry->width(), -kVerticalPadding));
  QPointer<MenuBody> parentBody = parent;
  auto closeParent = [parentBody] {
    if (parentBody) parentBody->close();
  };
  auto route = std::make_shared<MenuRoute>();
  std::weak_ptr<MenuRoute> weak = route;
  QObject::connect(parent, &QObject::destroyed, overlay, [weak] {
    if (auto open = weak.lock()) open->close();
  });
  return openMenu(route, overlay, std::move(items), RelativeRect::fromPoint(corner, covered->size()), elevation,
                  closeParent);
}

}  // namespace material_mod_popup_menu
