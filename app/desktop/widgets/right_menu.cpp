#include "desktop/widgets/right_menu.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "engine/engine.h"
#include "engine/ui_tasks.h"

namespace tabbar_widget {
namespace {

constexpr const char* kBackdropName = "rightMenuBackdrop";

// Fills the window, lets nothing through and closes on a press outside the menu.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* window) : QWidget(window) {
    setObjectName(kBackdropName);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
  }
  QPointer<QWidget> menu;
  void dismiss() {
    hide();
    deleteLater();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (!menu || !menu->geometry().contains(event->position().toPoint())) dismiss();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
};

// Right and upwards from the point; below it or to its left where the window has no room.
QPoint placement(const QRect& area, QPoint point, QSize size) {
  int x = point.x() + size.width() <= area.right() + 1 ? point.x() : point.x() - size.width();
  int y = point.y() - size.height() >= area.top() ? point.y() - size.height() : point.y();
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

std::function<void()> showRightMenu(engine::Engine& window, const MenuBuilder& builder, QPoint globalPos) {
  QWidget* root = window.view() ? window.view()->window() : nullptr;
  if (!root) return nullptr;
  auto backdrop = new Backdrop(root);
  QWidget* menu = builder();
  menu->setParent(backdrop);
  menu->adjustSize();
  menu->move(placement(backdrop->rect(), backdrop->mapFromGlobal(globalPos), menu->size()));
  backdrop->menu = menu;
  backdrop->show();
  backdrop->raise();
  menu->show();
  QPointer<Backdrop> open(backdrop);
  auto close = [open] {
    if (open) open->dismiss();
  };
  engine::singleShot(backdrop, kRightMenuLifetime, close);
  return close;
}

std::vector<QWidget*> openMenus(engine::Engine& window) {
  std::vector<QWidget*> menus;
  QWidget* root = window.view() ? window.view()->window() : nullptr;
  if (!root) return menus;
  for (QWidget* backdrop : root->findChildren<QWidget*>(kBackdropName, Qt::FindDirectChildrenOnly)) {
    auto b = static_cast<Backdrop*>(backdrop);
    if (b->menu && !b->isHidden()) menus.push_back(b->menu);
  }
  return menus;
}

}  // namespace tabbar_widget
