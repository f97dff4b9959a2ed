/*
 * Builds the handle for one edge and for the collapsed and full-screen state found at
 * construction: layout, tooltips, icons and click actions are fixed then, and only the colours
 * follow a later change of look. The grip turns mouse events into calls on the toolbar, in the
 * order pointerDownOnGrip, startDrag, updatePreview and commitPreview, with the points in the
 * toolbar's coordinates. The toolbar owns the drag state; the grip only remembers where the press
 * was. Painting draws the surface under the buttons, rounded to suit the edge.
 */
#include "desktop/widgets/remote_toolbar/drag_handle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/common.h"
#include "common/theme.h"
#include "common/widgets/material_icons.h"
#include "desktop/widgets/remote_toolbar/monitor_menu.h"
#include "desktop/widgets/remote_toolbar/reactive_item.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "desktop/widgets/remote_toolbar/surface_look.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "engine/engine.h"
#include "models/model.h"
#include "models/state_model.h"

namespace remote_toolbar {

namespace {

using common::MaterialIcon;

// The grip: a press keeps where it went down, a move beyond the drag distance starts the drag.
class Grip : public QWidget {
 public:
  Grip(RemoteToolbar& toolbar, ToolbarEdge edge) : toolbar_(toolbar), edge_(edge) {
    setObjectName("toolbarGrip");
    setFixedSize(20, 20);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor color = common::MyTheme::color(toolbar_.window()).dragIndicator;
    common::paintMaterialIcon(painter, isHorizontal(edge_) ? MaterialIcon::dragIndicator : MaterialIcon::dragHandle,
                              QRectF(rect()), color);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    // Kept in the grip's own coordinates for the distance test, while the toolbar gets the same
    // point in its coordinates.
    pressAt_ = event->position();
    toolbar_.pointerDownOnGrip(toToolbar(event));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Moves count only after a left press on the grip; the press point doubles as the flag for
    // that.
    if (!pressAt_) return;
    event->accept();
    if (!toolbar_.dragging()) {
      // The distance is the sum of both axes: with a drag distance of 10, a move by (4, 5) gives 9
      // and is ignored, one by (6, 4) gives 10 and starts the drag.
      if ((event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
      toolbar_.startDrag();
    }
    // Also runs for the move that has just started the drag, so the preview does not wait for
    // another one.
    toolbar_.updatePreview(toToolbar(event));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    event->accept();
    pressAt_.reset();
    // A press that never passed the drag distance ends here without a commit, so a plain click
    // leaves the docking as it was.
    if (toolbar_.dragging()) toolbar_.commitPreview();
  }

 private:
  // Goes through global coordinates, so it holds however the grip is nested inside the toolbar.
  QPointF toToolbar(QMouseEvent* event) const { return toolbar_.mapFromGlobal(event->globalPosition()); }

  RemoteToolbar& toolbar_;
  ToolbarEdge edge_;
  std::optional<QPointF> pressAt_;
};

// Makes a button without a parent; the caller hands it over by adding it to a layout. The fixed 20
// by 20 size fits the handle's thickness.
QPushButton* buttonWrapper(QIcon icon, const QString& tooltip, std::function<void()> action) {
  auto button = new QPushButton;
  button->setFlat(true);
  button->setIcon(icon);
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(20, 20);
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet("QPushButton { border: none; padding: 0; background: transparent; }"
                        " QPushButton:hover { background: rgba(72, 157, 250, 38); }");
  // With the button as context object, the connection ends when the button is destroyed.
  QObject::connect(button, &QPushButton::clicked, button, std::move(action));
  return button;
}

}  // namespace

// The arrow points the way the toolbar will go: towards its edge while shown, into the page while
// collapsed. On the right edge that is chevronRight when shown and chevronLeft when collapsed. The
// icon travels as an int and is cast back to MaterialIcon where it is painted.
CollapseLook collapseLook(ToolbarEdge edge, bool collapsed) {
  const char* tooltip = collapsed ? "Show Toolbar" : "Hide Toolbar";
  switch (edge) {
    case ToolbarEdge::right:
      return {int(collapsed ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight), tooltip};
    case ToolbarEdge::bottom:
      return {int(collapsed ? MaterialIcon::expandLess : MaterialIcon::expandMore), tooltip};
    case ToolbarEdge::left:
      return {int(collapsed ? MaterialIcon::chevronRight : MaterialIcon::chevronLeft), tooltip};
    case ToolbarEdge::top:
      break;
  }
  return {int(collapsed ? MaterialIcon::expandMore : MaterialIcon::expandLess), tooltip};
}

DragHandle::DragHandle(RemoteToolbar& toolbar, ToolbarEdge edge)
    : toolbar_(toolbar), edge_(edge), fill_(new ColorFade(this, common::MyTheme::surfaceOf(&toolbar))) {
  setObjectName("toolbarHandle");
  engine::Engine& window = toolbar.window();
  auto& state = *toolbar.state();
  const bool collapsed = state.collapse.get();
  // A handle built while the toolbar is shown starts the auto-hide, except in the middle of a
  // drag.
  if (!collapsed && !toolbar.dragging()) toolbar.triggerAutoHide();
  const bool horizontal = isHorizontal(edge);
  auto layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  // The margins are 4 at the two ends along the edge and 0 across it, as the 20 pixel buttons
  // already fill the 20 pixel thickness.
  layout->setContentsMargins(horizontal ? 4 : 0, horizontal ? 0 : 4, horizontal ? 4 : 0, horizontal ? 0 : 4);
  layout->setSpacing(2);
  grip_ = new Grip(toolbar, edge);
  layout->addWidget(grip_);
  if (collapsed) {
    // The builder captures copies and a pointer to the window, no reference to a local of this
    // constructor, so it can run again after the constructor has returned.
    engine::Engine* w = &window;
    const std::string id = toolbar.id();
    auto ffi = toolbar.ffi();
    layout->addWidget(new ReactiveItem([w, id, ffi] { return minimizedMonitorSwitchButton(*w, id, ffi); }));
  }
  // Read once: tooltip, icon and action all rest on this value, and a click asks for its opposite.
  const bool fullscreen = state_model::stateGlobal(window).fullscreen.get();
  RemoteToolbar* bar = &toolbar;
  fullscreen_ = buttonWrapper(
      QIcon(), QString::fromStdString(common::translate(window, fullscreen ? "Exit Fullscreen" : "Fullscreen")),
      [bar, fullscreen] { bar->setFullscreen(!fullscreen); });
  fullscreen_->setObjectName("fullscreenButton");
  layout->addWidget(fullscreen_);
  const CollapseLook look = collapseLook(edge, collapsed);
  collapse_ = buttonWrapper(QIcon(), QString::fromStdString(common::translate(window, look.tooltip)), [bar] {
                              bar->state()->switchCollapse(bar->sessionId());
                            });
  collapse_->setObjectName("collapseButton");
  layout->addWidget(collapse_);
  // The glyphs in the look's text colour, also after a change of look.
  auto paintGlyphs = [this, fullscreen, look] {
    const QColor ink = common::MyTheme::textOf(&toolbar_);
    fullscreen_->setIcon(common::materialIcon(fullscreen ? MaterialIcon::fullscreenExit : MaterialIcon::fullscreen, ink, 20));
    collapse_->setIcon(common::materialIcon(MaterialIcon(look.icon), ink, 20));
  };
  paintGlyphs();
  // The callback uses this, so the subscription must not outlive the handle; it is therefore kept
  // as a member.
  lookWatch_ = common::MyTheme::shell(window).mode.listen(paintGlyphs);
  if (horizontal) {
    setFixedHeight(20);
  } else {
    setFixedWidth(20);
  }
}

// Draws the outline clockwise from the top-left corner. A corner that is not rounded gets no inset
// and no curve, so its lines meet at a right angle. The half pixel taken off each side lets the
// border, 1 wide, cover whole pixels.
void DragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Rounded on the two corners away from the bar.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = 5;
  // Two flags hold for each edge. For the top edge they are the bottom corners: a handle of 100 by
  // 20 has its box from (0.5, 0.5) to (99.5, 19.5), and the right side stops at (99.5, 14.5)
  // before curving to (94.5, 19.5).
  const bool roundTopLeft = edge_ == ToolbarEdge::bottom || edge_ == ToolbarEdge::right;
  const bool roundTopRight = edge_ == ToolbarEdge::bottom || edge_ == ToolbarEdge::left;
  const bool roundBottomLeft = edge_ == ToolbarEdge::top || edge_ == ToolbarEdge::right;
  const bool roundBottomRight = edge_ == ToolbarEdge::top || edge_ == ToolbarEdge::left;
  QPainterPath path;
  path.moveTo(box.left() + (roundTopLeft ? r : 0), box.top());
  path.lineTo(box.right() - (roundTopRight ? r : 0), box.top());
  if (roundTopRight) path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
  path.lineTo(box.right(), box.bottom() - (roundBottomRight ? r : 0));
  if (roundBottomRight) path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
  path.lineTo(box.left() + (roundBottomLeft ? r : 0), box.bottom());
  if (roundBottomLeft) path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
  path.lineTo(box.left(), box.top() + (roundTopLeft ? r : 0));
  if (roundTopLeft) path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
  // The target colour is set on each paint, but the brush takes the fade's present value, so a
  // change of look shows as a transition.
  fill_->to(common::MyTheme::surfaceOf(this));
  painter.setPen(QPen(common::MyTheme::color(toolbar_.window()).border, 1));
  painter.setBrush(fill_->value());
  painter.drawPath(path);
}

}  // namespace remote_toolbar
