#pragma once
// The program's own popup menu: an entry of the window's overlay above a transparent barrier, shown and
// removed at once, exactly as wide as its widest item, with its top-left corner at the anchor, kept inside
// the window and scrolling when it is taller. Items are at least 20 high. An open menu has the keyboard.
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace material_mod_popup_menu {

// An anchor given as distances from the overlay's left, top, right and bottom edges.
struct RelativeRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  static RelativeRect fromPoint(QPoint point, QSize overlay) {
    return {double(point.x()), double(point.y()), double(overlay.width() - point.x()),
            double(overlay.height() - point.y())};
  }
};

// How an opened menu looks: its corner radius, an optional border line and the room around its items.
struct MenuStyle {
  double radius = 4;
  std::optional<QColor> border;
  QMargins padding{0, 8, 0, 8};
};

// Which way a menu opens from its anchor point: below it or to its right (its top-left corner there), above
// it (its bottom-left corner there) or to its left (its top-right corner there).
enum class MenuSide { below, above, right, left };

// Marks a button as an entry the arrow keys reach (true), wherever it stands in a menu.
inline constexpr const char* kMenuEntryProperty = "menuEntry";

// One item: a text button whose content fills its width, vertically centred, padded. A tap runs the
// callback and then closes the menu. A click on a disabled control inside reaches the item and closes it.
class PopupMenuItem : public QPushButton {
 public:
  explicit PopupMenuItem(QWidget* content, std::function<void()> onTap = {}, QMargins padding = QMargins(16, 0, 16, 0));
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QWidget* content() const { return content_; }
  // A disabled entry inside: drawn without hover and passed over by the arrow keys.
  void setEntryDisabled(bool disabled);
  bool entryDisabled() const;
  // What Enter presses: the entry's own row when it has one, else the item.
  QAbstractButton* pressTarget();

 private:
  QWidget* content_;
};

// A horizontal line of the given height.
class PopupMenuDivider : public QFrame {
 public:
  explicit PopupMenuDivider(int height);
};

// The menu body: the items in a column with 8 above and below, on a card; shared by the popup and the inline
// menu. Its closer is none for an inline menu.
class MenuBody : public QFrame {
 public:
  MenuBody(std::vector<QWidget*> items, std::function<void()> closer, std::optional<double> elevation = std::nullopt,
           MenuStyle style = {});
  // The body's natural size: the widest item by the items' heights and the padding.
  QSize naturalSize() const;
  // The item sizes, one slot per item, as last laid out.
  const std::vector<QSize>& itemSizes() const { return sizes_; }
  bool canClose() const { return static_cast<bool>(closer_); }
  void close();
  const MenuStyle& style() const { return style_; }
  // The entry the arrow keys reached, or null; step 1 moves down, -1 up, round the ends, passing over what
  // cannot be chosen.
  QWidget* currentItem() const { return current_; }
  void moveCurrent(int step);
  // Presses the current item; false when there is none.
  bool chooseCurrent();
  // The body around a widget of a menu, or null.
  static MenuBody* of(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The look of the window on the rows: disabled texts and the hovered and current rows' fill.
  void paintLook();

  std::vector<QWidget*> items_;
  std::vector<QSize> sizes_;
  std::function<void()> closer_;
  MenuStyle style_;
  QPointer<QWidget> current_;
  std::optional<engine::Subscription> lookWatch_;
};

// Gives an open menu level the keyboard: the level takes the focus and gives it back to where it was when it
// is hidden; Escape closes the level, Up and Down move the current item of its body, Enter or Return presses
// it. No key goes past the menu, nor the release of the key that closed it.
void takeMenuKeys(QWidget* level, std::function<MenuBody*()> body, std::function<void()> closeLevel);

// Closes the menu around the widget, when there is one that can be closed; answers whether it did.
bool closeMenuOf(QWidget* widget);

// Opens the menu on the overlay of the window of context; completes (always with none) when it closes.
QCoro::Task<> showMenu(QWidget* context, std::vector<QWidget*> items, RelativeRect position,
                       std::optional<double> elevation = std::nullopt);

// showMenu with a style, opening to a side of a point of the window overlay's covered view.
QCoro::Task<> showMenuBeside(QWidget* context, std::vector<QWidget*> items, QPoint anchor, MenuSide side,
                             MenuStyle style);

// showMenu on the window's overlay with the menu's top-left corner at a screen point.
QCoro::Task<> showMenuAt(engine::Engine& window, std::vector<QWidget*> items, QPoint globalPosition,
                         std::optional<double> elevation = std::nullopt);

// Opens a submenu of the menu that holds entry, beside the entry; completes when it closes. A closing choice
// in it, or a press outside it, closes every level; the submenu closes with its parent.
QCoro::Task<> showSubmenu(QWidget* entry, std::vector<QWidget*> items, std::optional<double> elevation = std::nullopt,
                          MenuStyle style = {});

// Where a menu of this size stands in an overlay of that size (no safe-area padding on the desktop), opening
// to that side of the anchor's corner and kept inside.
QRect menuGeometry(RelativeRect anchor, QSize menu, QSize overlay, MenuSide side = MenuSide::below);

// Where a menu of this size opened beside a bar stands: to that side of the anchor and never across it (shortened
// to the room on that side, where it scrolls), kept inside along the bar.
QRect besideGeometry(RelativeRect anchor, QSize menu, QSize overlay, MenuSide side);

// Where a submenu of this size stands beside its parent menu (at `parent`, its first row at `top`): to the
// right (the left for a parent that opened to the left) when there is room, else on the side with more room;
// never over the parent nor past the anchor the parent opened beside; kept inside the overlay.
QRect submenuGeometry(QRect parent, int top, QSize menu, QSize overlay, RelativeRect parentAnchor, MenuSide parentSide);

}  // namespace material_mod_popup_menu
