#pragma once
// The common part of the pointer regions over a remote image: the child fills the region and lets the pointer
// through to it, the pointer's entering and leaving are reported, and Qt's events become the input model's.
#include <QPointF>
#include <QWidget>
#include <functional>

#include "models/pointer_event.h"

class QMouseEvent;
class QSinglePointEvent;

namespace remote_input {

models::PointerDeviceKind pointerDeviceKind(const QSinglePointEvent& event);

class PointerRegion : public QWidget {
 public:
  // onExit gets the last pointer position in the window's coordinates.
  PointerRegion(QWidget* child, std::function<void()> onEnter, std::function<void(QPointF)> onExit,
                std::function<void()> onPointerDown);
  QWidget* child() const { return child_; }

 protected:
  models::PointerEvent pointerEvent(const QSinglePointEvent& event, int buttons) const;
  models::PointerEvent pointerEvent(const QMouseEvent& event) const;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // Keeps the last position for the leave report.
  void notePosition(QPointF local) { lastLocal_ = local; }
  void pointerDown() const {
    if (onPointerDown_) onPointerDown_();
  }

 private:
  QWidget* child_;
  std::function<void()> onEnter_;
  std::function<void(QPointF)> onExit_;
  std::function<void()> onPointerDown_;
  QPointF lastLocal_;
};

}  // namespace remote_input
