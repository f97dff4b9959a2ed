/*
 * Builds the buttons of the session toolbar and the entries of its menus, and keeps the session's
 * pointer position current while they are in use. An icon button turns a left press and release
 * into activate(), which runs its action or, for a submenu button, asks the getter for fresh
 * widgets and hands them to a popup menu. Menu entries share one base that lays out mark, child
 * and trailing icon; the derived kinds only wrap the caller's callback and choose a mark. Widgets
 * are rebuilt rather than updated, so an entry shows the state it was built with. A wrapped
 * callback resends the pointer position before it runs, except in a radio entry that keeps its
 * menu open.
 */
#include "desktop/widgets/remote_toolbar/menu_buttons.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "common/common.h"
#include "common/overlay_host.h"
#include "common/theme.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "desktop/widgets/remote_toolbar/surface_look.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/input_model.h"
#include "models/model.h"

namespace remote_toolbar {

namespace {

// Writes the pointer's window position into the session's input model on every hover move.
class PointerTracker : public QObject {
 public:
  // The session is held weakly, so a filter on a long-lived widget does not keep a closed session
  // alive.
  PointerTracker(QObject* parent, std::weak_ptr<models::FFI> ffi) : QObject(parent), ffi_(std::move(ffi)) {}

 protected:
  // Returns false on every path, so the watched widget still gets the event; the filter only
  // listens. The type test must come before the cast below: mouse and hover events are
  // single-point events, others need not be.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::HoverMove && type != QEvent::HoverEnter) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto session = ffi_.lock();
    if (!widget || !session) return false;
    const QPointF global = static_cast<QSinglePointEvent*>(event)->globalPosition();
    // Stored relative to the top-level window, not to the watched widget, so positions from
    // different entries of one window share an origin.
    session->inputModel->lastPointerPosition = widget->window()->mapFromGlobal(global);
    return false;
  }

 private:
  std::weak_ptr<models::FFI> ffi_;
};

// The mark drawn before or after an entry's label.
class ItemMark : public QWidget {
 public:
  enum class Kind { checked, unchecked, undecided, selected, unselected, submenu };
  // The drawing in paintEvent uses fixed coordinates for an 18 by 18 square with its centre at (9,
  // 9); change the size and those points must change too.
  explicit ItemMark(Kind kind) : kind_(kind) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled entry disables its mark as well, so the mark turns to the muted colour together
    // with the text, and the active colour is dropped.
    const QColor color = isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Mid);
    const QColor active = isEnabled() ? ToolbarTheme::activeColor : color;
    // Leaves a 13 by 13 box from 2.5 to 15.5, with room for the pen's width inside the widget.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    switch (kind_) {
      case Kind::checked:
        painter.setPen(Qt::NoPen);
        painter.setBrush(active);
        painter.drawRoundedRect(box, 2, 2);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF({QPointF(5.5, 9), QPointF(8, 11.5), QPointF(12.5, 6.5)}));
        break;
      case Kind::unchecked:
        painter.setPen(QPen(color, 1.5));
        painter.drawRoundedRect(box, 2, 2);
        break;
      case Kind::undecided:
        painter.setPen(Qt::NoPen);
        painter.setBrush(active);
        painter.drawRoundedRect(box, 2, 2);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(5.5, 9), QPointF(12.5, 9));
        break;
      case Kind::selected:
        painter.setPen(QPen(active, 1.5));
        painter.drawEllipse(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(active);
        painter.drawEllipse(box.center(), 3, 3);
        break;
      case Kind::unselected:
        painter.setPen(QPen(color, 1.5));
        painter.drawEllipse(box);
        break;
      case Kind::submenu:
        painter.setPen(QPen(color, 1.5));
        painter.drawPolyline(QPolygonF({QPointF(7, 5), QPointF(11, 9), QPointF(7, 13)}));
        break;
    }
  }

 private:
  Kind kind_;
};

QWidget* mark(ItemMark::Kind kind) { return new ItemMark(kind); }

// Tests for no value first, since dereferencing an empty optional is undefined.
ItemMark::Kind checkKind(std::optional<bool> value) {
  if (!value) return ItemMark::Kind::undecided;
  return *value ? ItemMark::Kind::checked : ItemMark::Kind::unchecked;
}

}  // namespace

// Hover events need WA_Hover and moves without a pressed button need mouse tracking, so both are
// switched on before the filter is installed. The filter is a child of the widget and dies with
// it. Each call adds another filter, so call it once per widget.
QWidget* buildPointerTrackWidget(QWidget* child, const std::shared_ptr<models::FFI>& ffi) {
  child->setMouseTracking(true);
  child->setAttribute(Qt::WA_Hover);
  child->installEventFilter(new PointerTracker(child, ffi));
  return child;
}

void menuDismissCallback(const std::shared_ptr<models::FFI>& ffi) {
  if (ffi) ffi->inputModel->refreshMousePos();
}

// Draws the asset first and then fills with SourceIn, which keeps the drawn alpha and replaces the
// colour, so the asset's own colours do not matter. If the resource cannot be opened, the result
// is a transparent pixmap of the asked size, not a null one.
QPixmap tintedSvg(const std::string& asset, QSize size, const QColor& color) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QFile file(":/" + QString::fromStdString(asset));
  if (!file.open(QIODevice::ReadOnly)) return pixmap;
  QSvgRenderer renderer(file.readAll());
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  return pixmap;
}

// The fade starts from look_.color and not from the parameter, which has been moved from by then.
// The picture is made once here. The object name carries the untranslated tooltip key, so it stays
// the same in every language.
IconMenuButton::IconMenuButton(engine::Engine& window, IconButtonLook look, std::function<void()> onPressed)
    : look_(std::move(look)), onPressed_(std::move(onPressed)), fade_(new ColorFade(this, look_.color)) {
  setObjectName(QString::fromStdString("toolbarButton:" + look_.tooltip));
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  picture_ = look_.icon ? *look_.icon : tintedSvg(look_.svg, QSize(32, 32), Qt::white);
  setToolTip(QString::fromStdString(common::translate(window, look_.tooltip)));
}

// The margins belong to the widget: with the default margins of 2 and 6 it is 4 wider and 12
// taller than the box it draws.
QSize IconMenuButton::sizeHint() const {
  return {look_.width + 2 * look_.horizontalMargin, look_.height + 2 * look_.verticalMargin};
}

// Paints only the box inside the margins, then centres the picture on it. The picture's size is
// divided by its pixel ratio, so a pixmap 64 pixels high with ratio 2 takes up 32.
void IconMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(look_.horizontalMargin, look_.verticalMargin, look_.width, look_.height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(drawnColor());
  painter.drawRoundedRect(box, 8, 8);
  const QSizeF picture = QSizeF(picture_.size()) / picture_.devicePixelRatio();
  painter.drawPixmap(QPointF(box.center().x() - picture.width() / 2, box.center().y() - picture.height() / 2), picture_);
}

QColor IconMenuButton::drawnColor() const { return fade_->value(); }

// hovered_ must change before shownColor() is read, as that picks the fade's target from it; the
// same holds on leaving.
void IconMenuButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  fade_->to(shownColor());
  update();
}

void IconMenuButton::leaveEvent(QEvent*) {
  hovered_ = false;
  fade_->to(shownColor());
  update();
}

// Accepting the event keeps it from reaching the parent widgets. A press of another button clears
// the flag, so the release that follows does not count as a click.
void IconMenuButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

// Activates only when a left press began here and the release is still inside the widget, margins
// included; dragging off the button cancels. The flag is cleared before activate(), because the
// action may run further code that reaches this button, and nothing is touched after it.
void IconMenuButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void IconMenuButton::activate() {
  if (onPressed_) onPressed_();
}

// The look is changed inside the base's argument, because the base reads colours and margins in
// its own constructor. The caller's values for these four fields are therefore overridden. The
// base gets an empty action, since activate() is overridden to open the menu.
IconSubmenuButton::IconSubmenuButton(engine::Engine& window, std::shared_ptr<models::FFI> ffi,
                                     ChildrenGetter menuChildrenGetter, IconButtonLook look,
                                     std::optional<material_mod_popup_menu::MenuStyle> menuStyle)
    : IconMenuButton(window, [&look] {
        look.color = ToolbarTheme::activeColor;
        look.hoverColor = ToolbarTheme::activeColor;
        look.horizontalMargin = 2;
        look.verticalMargin = 6;
        return std::move(look);
      }(), {}),
      window_(window), ffi_(std::move(ffi)), getter_(std::move(menuChildrenGetter)),
      menuStyle_(menuStyle.value_or(ToolbarTheme::defaultMenuStyle(window))) {}

// Closes the menu with the button, so no open menu is left behind without its owner.
IconSubmenuButton::~IconSubmenuButton() { closeMenu(); }

// Each call makes new widgets, and the caller must take them over: openMenu() passes them to the
// menu, setState() deletes them. A missing getter gives an empty list.
std::vector<QWidget*> IconSubmenuButton::children() {
  std::vector<QWidget*> items = getter_ ? getter_(*this) : std::vector<QWidget*>{};
  for (QWidget* item : items) buildPointerTrackWidget(item, ffi_);
  return items;
}

void IconSubmenuButton::activate() { openMenu(); }

namespace {

namespace mm = material_mod_popup_menu;

// Where the button's menu opens: beside the bar, on the side away from the page edge it is docked to.
std::pair<QPoint, mm::MenuSide> menuAnchor(QWidget* button, QWidget* covered, const IconButtonLook& look) {
  // Walks up the parents, noting the nearest bar and stopping at the toolbar, which knows its
  // edge. Without a toolbar the top edge is assumed, and without a bar the button's own rectangle
  // stands in for it.
  ToolbarEdge edge = ToolbarEdge::top;
  QWidget* bar = nullptr;
  for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
    if (!bar && w->objectName() == "toolbarBar") bar = w;
    if (auto toolbar = dynamic_cast<RemoteToolbar*>(w)) {
      edge = toolbar->edge();
      break;
    }
  }
  // Both rectangles are mapped to the covered widget, so the anchor is in that widget's
  // coordinates.
  const QRect own(button->mapTo(covered, QPoint(0, 0)), button->size());
  const QRect outer = bar ? QRect(bar->mapTo(covered, QPoint(0, 0)), bar->size()) : own;
  // Along the bar the anchor lines up with the drawn box, hence the added margin; across it the
  // bar's outer side counts. QRect's right() and bottom() name the last pixel inside, so 1 is
  // added: a bar at 0 that is 48 wide has right() 47 and the menu starts at 48.
  switch (edge) {
    case ToolbarEdge::bottom: return {QPoint(own.left() + look.horizontalMargin, outer.top()), mm::MenuSide::above};
    case ToolbarEdge::left: return {QPoint(outer.right() + 1, own.top() + look.verticalMargin), mm::MenuSide::right};
    case ToolbarEdge::right: return {QPoint(outer.left(), own.top() + look.verticalMargin), mm::MenuSide::left};
    case ToolbarEdge::top: break;
  }
  return {QPoint(own.left() + look.horizontalMargin, outer.bottom() + 1), mm::MenuSide::below};
}

}  // namespace

// The flag alone is not enough, since it falls only when the closing callback runs; the handle
// must still exist and its menu body must still be visible.
bool IconSubmenuButton::menuOpen() const {
  return menuOpen_ && openHandle_ && mm::MenuBody::of(openHandle_) && mm::MenuBody::of(openHandle_)->isVisibleTo(window());
}

// Closes the old menu first, so a button has at most one. The children are made only once an
// overlay is found, as without one there would be no menu to take them.
void IconSubmenuButton::openMenu() {
  closeMenu();
  common::OverlayHost* overlay = common::windowOverlay(window_);
  if (!overlay) return;
  // A hidden first entry: the handle by which the menu is closed from here.
  auto handle = new QWidget;
  // Hidden explicitly, so showing the menu around it does not show it too.
  handle->hide();
  std::vector<QWidget*> items{handle};
  for (QWidget* item : children()) items.push_back(item);
  const auto [anchor, side] = menuAnchor(this, overlay->covered(), look_);
  openHandle_ = handle;
  menuOpen_ = true;
  // Numbers the menus so that a late callback can tell whether it is still meant. If setState()
  // replaces menu 1 by menu 2, the callback of menu 1 compares 1 with 2 and leaves menuOpen_ true.
  const int generation = ++menuGeneration_;
  // The button may be destroyed before the menu has finished closing, so the callback checks a
  // guarded pointer.
  QPointer<IconSubmenuButton> self = this;
  auto closed = [self, generation] {
    // A menu replaced by a newer one leaves the flag to that one.
    if (self && self->menuGeneration_ == generation) self->menuOpen_ = false;
  };
  engine::spawn(mm::showMenuBeside(this, std::move(items), anchor, side, menuStyle_).then(closed));
}

// Empties openHandle_ before closing, so a nested call finds nothing to close. A handle already
// deleted with its menu reads as null, which makes this harmless to repeat. menuOpen_ is left to
// the callback set in openMenu().
void IconSubmenuButton::closeMenu() {
  if (QPointer<QWidget> handle = std::exchange(openHandle_, nullptr)) mm::closeMenuOf(handle);
}

void IconSubmenuButton::setState() {
  if (menuOpen_) {
    openMenu();
  } else {
    // With no menu to take the new widgets they are deleted here, though the getter has still been
    // asked.
    for (QWidget* item : children()) delete item;
  }
  update();
}

// The child, leading mark and trailing icon pass to this entry through its layout; each may be
// null. The stretch between child and trailing icon pushes the latter to the right end.
ToolbarMenuItem::ToolbarMenuItem(QWidget* child, std::function<void()> action, bool closeOnActivate, QWidget* leading,
                                 QWidget* trailing)
    : child_(child) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  setObjectName("toolbarMenuItem");
  setMinimumSize(64, 32);
  // By a property: callers name their entries.
  setProperty("toolbarMenuItem", true);
  setProperty(material_mod_popup_menu::kMenuEntryProperty, true);
  setStyleSheet("QPushButton[toolbarMenuItem=\"true\"] { text-align: left; border: none; border-radius: 0;"
                " padding: 0; background: transparent; color: palette(window-text); }"
                " QPushButton[toolbarMenuItem=\"true\"]:hover, QPushButton[toolbarMenuItem=\"true\"][menuCurrent=\"true\"]"
                " { background: palette(midlight); }"
                " QPushButton[toolbarMenuItem=\"true\"]:disabled { background: transparent; }");
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->setSpacing(8);
  if (leading) layout->addWidget(leading, 0, Qt::AlignVCenter);
  if (child_) layout->addWidget(child_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addStretch(1);
  if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
  // Must come before the connect below, which moves the action away. An empty action is what
  // disables the entry.
  setEnabled(static_cast<bool>(action));
  QObject::connect(this, &QPushButton::clicked, this, [this, action = std::move(action), closeOnActivate] {
    // Closing hides the menu at once and deletes it later, so the action still runs here.
    if (closeOnActivate) material_mod_popup_menu::closeMenuOf(this);
    if (action) action();
  });
}

// QPushButton computes its hint from its own text and icon, which are empty here, so the size is
// summed from the layout. The stretch has no widget and is skipped, as are hidden widgets. An 18
// wide mark and a 100 wide label give 24 + 18 + 100 + 8 = 150, and the height is at least the
// minimum of 32.
QSize ToolbarMenuItem::sizeHint() const {
  const QMargins m = layout()->contentsMargins();
  int width = m.left() + m.right();
  int height = 0;
  int shown = 0;
  for (int i = 0; i < layout()->count(); ++i) {
    QWidget* widget = layout()->itemAt(i)->widget();
    if (!widget || widget->isHidden()) continue;
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSize());
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  width += std::max(0, shown - 1) * layout()->spacing();
  return QSize(width, height).expandedTo(minimumSize());
}

// An empty callback is passed on empty rather than wrapped, because a wrapper would count as an
// action and enable the entry. The check and radio entries do the same.
MenuButton::MenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, std::function<void()> onPressed,
                       QWidget* trailingIcon)
    : ToolbarMenuItem(
          child,
          onPressed ? std::function<void()>([ffi, onPressed] {
            menuDismissCallback(ffi);
            onPressed();
          })
                    : std::function<void()>(),
          true, nullptr, trailingIcon) {}

// The value is captured at build time, so a click reports the opposite of what was shown: true
// gives false, false gives true. The mark is not redrawn, as the menu closes with the click.
CkbMenuButton::CkbMenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, std::optional<bool> value,
                             std::function<void(std::optional<bool>)> onChanged)
    : ToolbarMenuItem(child,
                      onChanged ? std::function<void()>([ffi, onChanged, value] {
                        menuDismissCallback(ffi);
                        // An undecided box turns on.
                        onChanged(std::optional<bool>(!value.value_or(false)));
                      })
                                : std::function<void()>(),
                      true, mark(checkKind(value))),
      value_(value) {
  setObjectName("toolbarCheckItem");
}

// The callback runs even when the entry is already selected. The mark is fixed at construction, so
// a menu that stays open shows a new choice only after its entries are rebuilt.
RdoMenuButton::RdoMenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child, bool selected,
                             std::function<void()> onChanged, bool closeOnActivate)
    : ToolbarMenuItem(child,
                      onChanged ? std::function<void()>([ffi, onChanged, closeOnActivate] {
                        if (closeOnActivate) menuDismissCallback(ffi);
                        onChanged();
                      })
                                : std::function<void()>(),
                      closeOnActivate, mark(selected ? ItemMark::Kind::selected : ItemMark::Kind::unselected)),
      selected_(selected) {
  setObjectName("toolbarRadioItem");
}

// Capturing this before construction is complete is fine because the lambda is only stored here
// and runs on a click. The children are made at each click, and the action is never empty, so the
// entry is enabled even without a builder.
SubmenuButton::SubmenuButton(std::shared_ptr<models::FFI> ffi, QWidget* child,
                             std::function<std::vector<QWidget*>()> menuChildren)
    : ToolbarMenuItem(
          child,
          [this, ffi, menuChildren] {
            std::vector<QWidget*> items = menuChildren ? menuChildren() : std::vector<QWidget*>{};
            for (QWidget* item : items) buildPointerTrackWidget(item, ffi);
            engine::spawn(material_mod_popup_menu::showSubmenu(this, std::move(items), std::nullopt,
                                                               ToolbarTheme::defaultMenuStyle(ffi->window())));
          },
          false, nullptr, mark(ItemMark::Kind::submenu)) {
  setObjectName("toolbarSubmenu");
}

QWidget* menuText(const QString& text) {
  auto label = new QLabel(text);
  label->setObjectName("menuText");
  return label;
}

QWidget* menuDivider() { return new material_mod_popup_menu::PopupMenuDivider(ToolbarTheme::dividerSpaceToAction); }

// The icon is set in the look callback alone, so its colour comes from the look handed in there.
QToolButton* menuStepButton(engine::Engine& window, common::MaterialIcon icon) {
  auto button = new QToolButton;
  button->setAutoRaise(true);
  button->setMinimumSize(28, 28);
  button->setIconSize(QSize(16, 16));
  common::followLook(window, button, [button, icon](const common::ThemeData& look) {
    button->setIcon(common::materialIcon(icon, look.text(), 16));
  });
  return button;
}

}  // namespace remote_toolbar
