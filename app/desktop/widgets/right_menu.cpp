/*
 * Shows a menu inside a full-size backdrop that is put into the window's overlay host. Closing
 * means removing the backdrop, and a press outside, the menu keys, the timer and the returned
 * callback all end in its dismiss(). Weak pointers guard each of these paths, since any of them
 * may come after another has already closed the menu.
 */
#include "desktop/widgets/right_menu.h"

#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "common/overlay_host.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"

namespace tabbar_widget {
namespace {

constexpr const char* kBackdropName = "rightMenuBackdrop";

// The overlay entry: transparent, it lets nothing through and closes on a press outside the menu.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(common::OverlayHost* host) : host_(host) {
    setObjectName(kBackdropName);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  QPointer<QWidget> menu;
  void dismiss() {
    if (host_) host_->remove(this);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The menu is a child of the backdrop, so its geometry and the event position share
    // coordinates. If the menu is already destroyed, any press dismisses.
    if (!menu || !menu->geometry().contains(event->position().toPoint())) dismiss();
  }

 private:
  QPointer<common::OverlayHost> host_;
};

// Right and upwards from the point; below it or to its left where the view has no room.
QPoint placement(const QRect& area, QPoint point, QSize size) {
  // QRect::right() is the last pixel inside, hence the + 1. In a 1000 by 800 area, a 200 by 300
  // menu at (950, 100) would end at 1150, so it flips left to 750; its top would be -200, so it
  // opens downwards from 100.
  int x = point.x() + size.width() <= area.right() + 1 ? point.x() : point.x() - size.width();
  int y = point.y() - size.height() >= area.top() ? point.y() - size.height() : point.y();
  // When neither side has room the menu is pushed back inside. The inner max keeps the upper bound
  // from falling below the lower one, which std::clamp requires, so an oversized menu starts at
  // the left or top edge.
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

std::function<void()> showRightMenu(engine::Engine& window, const MenuBuilder& builder, QPoint globalPos) {
  common::OverlayHost* host = common::windowOverlay(window);
  if (!host) return nullptr;
  auto backdrop = new Backdrop(host);
  host->insert(backdrop);
  QWidget* menu = builder();
  menu->setParent(backdrop);
  // The size must be settled before placement, which uses it to choose the sides.
  menu->adjustSize();
  QWidget* covered = host->covered();
  QRect area(QPoint(0, 0), covered->size());
  menu->move(placement(area, covered->mapFromGlobal(globalPos), menu->size()));
  backdrop->menu = menu;
  menu->show();
  QPointer<Backdrop> open(backdrop);
  auto close = [open] {
    if (open) open->dismiss();
  };
  QPointer<QWidget> shownMenu = menu;
  material_mod_popup_menu::takeMenuKeys(
      backdrop, [shownMenu] { return material_mod_popup_menu::MenuBody::of(shownMenu); }, close);
  engine::singleShot(backdrop, kRightMenuLifetime, close);
  return close;
}

std::vector<QWidget*> openMenus(engine::Engine& window) {
  std::vector<QWidget*> menus;
  common::OverlayHost* host = common::windowOverlay(window);
  if (!host) return menus;
  for (const QPointer<QWidget>& entry : host->entries()) {
    // The object name marks which overlay entries are backdrops and is what makes the cast below
    // valid, so no other overlay entry may use it.
    if (entry && entry->objectName() == kBackdropName) {
      if (auto menu = static_cast<Backdrop*>(entry.data())->menu) menus.push_back(menu);
    }
  }
  return menus;
}

}  // namespace tabbar_widget
