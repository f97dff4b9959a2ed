#pragma once
// The kinds of button the session toolbar and its menus are made of: icon buttons and icon submenu buttons
// that stand on the bar, and the plain, check-box and radio items and submenus inside the menus. Every kind
// but the icon button keeps the remote pointer in step: hovering a menu entry records the pointer position,
// choosing one resends it to the peer first.
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/widgets/material_icons.h"
#include "desktop/widgets/remote_toolbar/toolbar_theme.h"

namespace remote_toolbar {
class ColorFade;
}

namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace remote_toolbar {

// Records the pointer's position over child as the session's last pointer position; sends nothing.
QWidget* buildPointerTrackWidget(QWidget* child, const std::shared_ptr<models::FFI>& ffi);
// Resends the last pointer position to the peer (a move without buttons).
void menuDismissCallback(const std::shared_ptr<models::FFI>& ffi);

// An SVG asset ("assets/<name>.svg") drawn size by size in the colour (source-in).
QPixmap tintedSvg(const std::string& asset, QSize size, const QColor& color);

struct IconButtonLook {
  std::string svg;                 // the asset, drawn 32 by 32 in white
  std::optional<QPixmap> icon;     // takes the place of the asset
  std::string tooltip;             // a key, shown translated
  QColor color;
  QColor hoverColor;
  int width = ToolbarTheme::buttonSize;
  int height = ToolbarTheme::buttonSize;  // taller only when turned on a side edge
  int horizontalMargin = 2;
  int verticalMargin = 6;
};

// A picture on a rounded box (radius 8) in its colour, or its hover colour while hovered; the box's colour
// changes over 200 ms.
class IconMenuButton : public QWidget {
 public:
  IconMenuButton(engine::Engine& window, IconButtonLook look, std::function<void()> onPressed);

  const IconButtonLook& look() const { return look_; }
  const std::string& tooltipKey() const { return look_.tooltip; }
  const QColor& color() const { return look_.color; }
  const QColor& hoverColor() const { return look_.hoverColor; }
  bool hovered() const { return hovered_; }
  // The colour the box shows (once its change has run).
  QColor shownColor() const { return hovered_ ? look_.hoverColor : look_.color; }
  // The colour drawn now, on its way to the shown one.
  QColor drawnColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Runs when pressed; the default runs the action.
  virtual void activate();

  IconButtonLook look_;

 private:
  std::function<void()> onPressed_;
  QPixmap picture_;
  bool hovered_ = false;
  bool pressed_ = false;
  ColorFade* fade_;
};

// An icon button in the active colour, hovered or not, that opens a menu of the children its getter makes;
// the getter is asked at every opening and at every setState. The menu opens beside the bar, on the side away
// from the page edge the toolbar is docked to, in the toolbar's menu style unless given one of its own.
class IconSubmenuButton : public IconMenuButton {
 public:
  using ChildrenGetter = std::function<std::vector<QWidget*>(IconSubmenuButton& button)>;
  IconSubmenuButton(engine::Engine& window, std::shared_ptr<models::FFI> ffi, ChildrenGetter menuChildrenGetter,
                    IconButtonLook look, std::optional<material_mod_popup_menu::MenuStyle> menuStyle = std::nullopt);
  ~IconSubmenuButton() override;

  // Builds again: the getter is asked once more and an open menu shows the new children.
  void setState();
  // A menu is open and not closing.
  bool menuOpen() const;
  void openMenu();
  const material_mod_popup_menu::MenuStyle& menuStyle() const { return menuStyle_; }

 protected:
  void activate() override;

 private:
  std::vector<QWidget*> children();
  void closeMenu();

  engine::Engine& window_;
  std::shared_ptr<models::FFI> ffi_;
  ChildrenGetter getter_;
  material_mod_popup_menu::MenuStyle menuStyle_;
  bool menuOpen_ = false;
  int menuGeneration_ = 0;
  // The hidden first entry of the open menu, by which it is closed from here.
  QPointer<QWidget> openHandle_;
};

// A menu entry: an optional leading mark, the child, an optional trailing icon. Without an action it is
// disabled (in the disabled text colour, without hover). A closing entry closes every level of its menu before
// its action runs, so that what the action opens stands free; a keep-open one leaves them.
class ToolbarMenuItem : public QPushButton {
 public:
  ToolbarMenuItem(QWidget* child, std::function<void()> action, bool closeOnActivate, QWidget* leading = nullptr,
                  QWidget* trailing = nullptr);
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QWidget* child_;
};

// A plain entry: a press resends the pointer position, then runs the action.
class MenuButton : public ToolbarMenuItem {
 public:
  MenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, std::function<void()> onPressed,
             QWidget* trailingIcon = nullptr);
};

// A check-box entry showing its value (none: neither); a change resends the pointer position, then reports
// the new value.
class CkbMenuButton : public ToolbarMenuItem {
 public:
  CkbMenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, std::optional<bool> value,
                std::function<void(std::optional<bool>)> onChanged);
  std::optional<bool> value() const { return value_; }

 private:
  std::optional<bool> value_;
};

// A radio entry of one value in a group; only an entry that closes its menu resends the pointer position.
class RdoMenuButton : public ToolbarMenuItem {
 public:
  RdoMenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, bool selected, std::function<void()> onChanged,
                bool closeOnActivate);
  bool selected() const { return selected_; }

 private:
  bool selected_;
};

template <typename T>
RdoMenuButton* rdoMenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, T value, std::optional<T> groupValue,
                             std::function<void(T)> onChanged, bool closeOnActivate) {
  std::function<void()> choose;
  if (onChanged) choose = [onChanged, value] { onChanged(value); };
  return new RdoMenuButton(std::move(ffi), child, groupValue == value, std::move(choose), closeOnActivate);
}

// An entry that opens its children in a submenu beside it.
class SubmenuButton : public ToolbarMenuItem {
 public:
  SubmenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, std::function<std::vector<QWidget*>()> menuChildren);
};

// A menu entry's label.
QWidget* menuText(const QString& text);
// A divider line with the toolbar's spacing.
QWidget* menuDivider();
// A step button of a row inside a menu (minus or plus): at least 28 by 28, its 16-point glyph in the body text
// colour of the window's look.
QToolButton* menuStepButton(engine::Engine& window, common::MaterialIcon icon);

}  // namespace remote_toolbar
