/*
 * Plays touches to a gesture dispatcher one event at a time, each stamped with the manual clock's
 * time. A down stores the finger's kind, position and fresh pointer id under the test's own finger
 * number, and the later move, up or cancel reads them back, so a finger needs a down first. Events
 * are handed over within the call. Time stands still between them unless wait, or tap through it,
 * advances the clock.
 */
#pragma once
// Synthetic pointer sequences through a gesture dispatcher, on the manual clock.
#include <QPointF>
#include <chrono>
#include <map>

#include "common/widgets/gestures/recognizer.h"
#include "engine/manual_clock.h"

namespace gesture_test {

using namespace std::chrono_literals;

class Fingers {
 public:
  Fingers(gestures::GestureDispatcher& dispatcher, engine::ManualClock& clock) : dispatcher_(dispatcher), clock_(clock) {}

  void down(int pointer, QPointF at, int buttons = gestures::kPrimaryButton,
            gestures::PointerDeviceKind kind = gestures::PointerDeviceKind::touch) {
    kinds_[pointer] = kind;
    positions_[pointer] = at;
    ids_[pointer] = nextId_++;  // like the widget adapter, every contact gets a pointer id of its own
    send(gestures::PointerEventType::down, pointer, at, {}, buttons);
  }
  void move(int pointer, QPointF to) {
    // Taken before the stored position is overwritten, otherwise every delta would be zero.
    const QPointF delta = to - positions_[pointer];
    positions_[pointer] = to;
    send(gestures::PointerEventType::move, pointer, to, delta, gestures::kPrimaryButton);
  }
  void moveBy(int pointer, QPointF by) { move(pointer, positions_[pointer] + by); }
  void up(int pointer) { send(gestures::PointerEventType::up, pointer, positions_[pointer], {}, 0); }
  void cancel(int pointer) { send(gestures::PointerEventType::cancel, pointer, positions_[pointer], {}, 0); }
  void wait(std::chrono::milliseconds time) { clock_.advance(time); }
  void tap(int pointer, QPointF at, std::chrono::milliseconds held = 20ms) {
    down(pointer, at);
    wait(held);
    up(pointer);
  }

 private:
  void send(gestures::PointerEventType type, int pointer, QPointF at, QPointF delta, int buttons) {
    gestures::PointerEvent event;
    event.type = type;
    event.pointer = ids_[pointer];
    event.kind = kinds_[pointer];
    event.position = at;
    event.delta = delta;
    event.buttons = buttons;
    event.timeStamp = clock_.now();
    // A touch at (100, 100) is therefore (90, 80) in local coordinates.
    event.transform = QTransform::fromTranslate(-10, -20);  // the receiver sits at (10, 20)
    dispatcher_.handleEvent(event);
  }

  gestures::GestureDispatcher& dispatcher_;
  engine::ManualClock& clock_;
  std::map<int, QPointF> positions_;
  std::map<int, gestures::PointerDeviceKind> kinds_;
  std::map<int, int> ids_;
  int nextId_ = 1;
};

}  // namespace gesture_test
