/*
 * Shows the button bar and keeps it in step with the session's canvas. The entry works out the
 * scale and position, the draggable control inside it carries the bar, and the buttons call the
 * input model or the hide callback. A new scale makes a new control, because icon and bar sizes
 * are fixed when it is built; otherwise the existing one is placed again. The entry and the input
 * callbacks hold the session weakly, so they do not keep it alive.
 */
#include "common/widgets/overlay/mobile_actions.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/widgets/material_icons.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/input_model.h"
#include "models/model.h"

namespace widgets {

namespace {

const QColor kBarColour(0x48, 0x9D, 0xFA, 102);  // 40 %

// The rounded bar; drags on it move the whole control.
class MobileBar : public QWidget {
 public:
  MobileBar(double scale, Draggable::DragHandler onPanUpdate) : scale_(scale), onPanUpdate_(std::move(onPanUpdate)) {
    setObjectName("mobileActionsBar");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 15 * scale_, 15 * scale_);
    painter.fillPath(path, kBarColour);
  }
  void mousePressEvent(QMouseEvent* event) override {
    last_ = event->globalPosition();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!last_) return;
    // Each move passes on only the step since the last one, measured globally because the bar
    // itself moves under the pointer.
    const QPointF delta = event->globalPosition() - *last_;
    last_ = event->globalPosition();
    if (!delta.isNull()) onPanUpdate_(delta);
  }
  void mouseReleaseEvent(QMouseEvent*) override { last_.reset(); }

 private:
  double scale_;
  Draggable::DragHandler onPanUpdate_;
  std::optional<QPointF> last_;
};

// The line that sets the last button apart. It stops 10 pixels short of the top and bottom, and at
// a height of 20 or less nothing is drawn.
class Divider : public QWidget {
 public:
  Divider() { setFixedWidth(2); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 10, 2, std::max(0, height() - 20)), palette().color(QPalette::Mid));
  }
};

}  // namespace

// The base gets the size already scaled, so at scale 2 the control is 400 x 90 and pans are
// limited by that. Neither check is switched on, since the entry adjusts the position itself.
DraggableMobileActions::DraggableMobileActions(double scale, DraggableKeyPosition& position,
                                               MobileActionCallbacks callbacks, QWidget* parent)
    : Draggable({.position = &position, .width = kWidth * scale, .height = kHeight * scale}, parent),
      scale_(scale),
      callbacks_(std::move(callbacks)) {
  setObjectName("draggableMobileActions");
  // Runs after the members are initialised, because build reads scale_ and callbacks_ and fills
  // buttons_.
  setContent([this](QWidget* p, DragHandler handler) { return build(p, std::move(handler)); });
}

QWidget* DraggableMobileActions::build(QWidget* parent, DragHandler onPanUpdate) {
  auto bar = new MobileBar(scale_, std::move(onPanUpdate));
  bar->setParent(parent);
  auto row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const int icon = qRound(24 * scale_);
  // The order matters: button(index) and the test for the divider at index 3 both rely on it.
  const std::array<std::pair<common::MaterialIcon, std::function<void()>>, 4> actions = {{
      {common::MaterialIcon::arrowBack, callbacks_.onBackPressed},
      {common::MaterialIcon::home, callbacks_.onHomePressed},
      {common::MaterialIcon::moreHoriz, callbacks_.onRecentPressed},
      {common::MaterialIcon::arrowDown, callbacks_.onHidePressed},
  }};
  row->addStretch(1);
  for (size_t i = 0; i < actions.size(); ++i) {
    if (i == 3) {
      row->addWidget(new Divider);
      row->addStretch(1);
    }
    auto button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(common::materialIcon(actions[i].first, Qt::white, icon));
    button->setIconSize(QSize(icon, icon));
    button->setStyleSheet("QToolButton { border: none; background: transparent; }");
    auto action = actions[i].second;
    QObject::connect(button, &QToolButton::clicked, button, [action] {
      // Calling an empty std::function would throw, so an unset callback simply leaves its button
      // without effect.
      if (action) action();
    });
    row->addWidget(button);
    row->addStretch(1);
    buttons_[i] = button;
  }
  return bar;
}

MobileActionsOverlayEntry::MobileActionsOverlayEntry(std::function<void()> onHide, std::shared_ptr<models::FFI> session,
                                                     QWidget* parent)
    : QWidget(parent), onHide_(std::move(onHide)), session_(session) {
  setObjectName("mobileActionsEntry");
  canvasWatch_ = session->canvasModel->listen([this] { rebuild(); });
  rebuild();
}

void MobileActionsOverlayEntry::resizeEvent(QResizeEvent*) { rebuild(); }

void MobileActionsOverlayEntry::rebuild() {
  auto session = session_.lock();
  if (!session || !testAttribute(Qt::WA_Resized)) return;  // placed once the slot has its size
  // A canvas scale of 0.5 gives 1.0; a scale of 0.25 gives 0.5, which is raised to 0.85.
  double s = session->canvasModel->scale * 2;
  if (s < 0.85) s = 0.85;
  DraggableKeyPosition& position = draggablePositions(session->window()).mobileActions;
  if (position.isInvalid()) {
    // In a slot of 800 x 600 with s = 1 this gives x = (800 - 200) / 2 = 300 and y = 600 - 125 =
    // 475.
    position.update(QPointF((width() - DraggableMobileActions::kWidth * s) / 2, height() - 125 * s));
  } else {
    // The unscaled constants go in because tryAdjust multiplies by the scale itself; scaled sizes
    // would count s twice.
    position.tryAdjust(DraggableMobileActions::kWidth, DraggableMobileActions::kHeight, s, QSizeF(window()->size()));
  }
  // The exact comparison works because the control keeps the very value it was built with.
  if (bar_ && bar_->scale() == s) {
    bar_->setGeometry(rect());
    // Setting an unchanged geometry sends no resize event, so this call is what applies a position
    // changed above.
    bar_->rebuild();
    return;
  }
  // Null the first time, which delete accepts; later it takes the old bar and its buttons with it.
  delete bar_;
  std::weak_ptr<models::FFI> weak = session;
  // Wraps an input action so that the session is locked only during the call; a press after the
  // session has gone does nothing.
  auto input = [weak](auto action) {
    return [weak, action] {
      if (auto live = weak.lock()) action(*live->inputModel);
    };
  };
  bar_ = new DraggableMobileActions(
      s, position,
      {.onBackPressed = input([](models::InputModel& m) { m.onMobileBack(); }),
       .onHomePressed = input([](models::InputModel& m) { m.onMobileHome(); }),
       .onRecentPressed = input([](models::InputModel& m) { engine::spawn(m.onMobileApps()); }),
       .onHidePressed = onHide_},
      this);
  // The entry fills the whole slot and would catch presses beside the bar, so it takes over the
  // control's mask. The placing done in the constructor came too early to be reported; the rebuild
  // below supplies the first mask.
  bar_->onPlaced = [this] { setMask(bar_->mask()); };
  bar_->setGeometry(rect());
  bar_->show();
  bar_->rebuild();
}

}  // namespace widgets

namespace common {

widgets::MobileActionsOverlayEntry* makeMobileActionsOverlayEntry(std::function<void()> onHide,
                                                                  std::shared_ptr<models::FFI> session) {
  return new widgets::MobileActionsOverlayEntry(std::move(onHide), std::move(session));
}

}  // namespace common
