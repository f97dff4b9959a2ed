// The widget adapter: touch-screen contacts and pens become pointers of their own; touchpads, hovering pens
// and the mouse are left to the widget's children.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>
#include <vector>

#include "common/widgets/gestures/widget_adapter.h"

namespace {

using gestures::PointerDeviceKind;
using gestures::PointerEvent;
using gestures::PointerEventType;

// Hands hand-built Qt events straight to the adapter and collects each pointer event it sends, so
// a test can check both answers: the return value (taken, or left to the widget) and the sequence
// in events.
class WidgetAdapterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Away from the origin, local and global coordinates differ, so mixing them up fails the
    // position checks.
    widget.move(100, 50);
    widget.resize(400, 300);
  }
  QEventPoint point(int id, QEventPoint::State state, QPointF local) {
    return QEventPoint(id, state, local, widget.mapToGlobal(local));
  }
  // Returns what handle returns: true when the adapter took the event, false when it passes on.
  bool touch(const QPointingDevice* device, QEvent::Type type, const QList<QEventPoint>& points) {
    QTouchEvent event(type, device, Qt::NoModifier, points);
    return adapter.handle(&event);
  }
  bool tablet(const QPointingDevice* device, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    // The changed button is the left one for a press or release and none for a move, while buttons
    // is the state after the event; a release therefore passes NoButton.
    QTabletEvent event(type, device, local, widget.mapToGlobal(local), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton, buttons);
    return adapter.handle(&event);
  }

  QWidget widget;
  std::vector<PointerEvent> events;
  // The adapter takes the widget's address and its callback writes to events, so both are declared
  // before it: members are destroyed in reverse order, and the adapter must go first.
  gestures::WidgetPointerAdapter adapter{&widget, [this](const PointerEvent& e) { events.push_back(e); }};
  QPointingDevice screen{"screen", 1, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                         QInputDevice::Capability::Position, 10, 0};
  // Reports finger contacts just as screen does; what sets it apart is the device type.
  QPointingDevice touchpad{"pad", 2, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                           QInputDevice::Capability::Position, 10, 0};
  QPointingDevice pen{"pen", 3, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
  QPointingDevice eraser{"eraser", 4, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
};

TEST_F(WidgetAdapterTest, EachTouchContactIsAPointerWithGlobalPositionsAndTheLocalTransform) {
  ASSERT_TRUE(touch(&screen, QEvent::TouchBegin,
                    {point(0, QEventPoint::State::Pressed, {10, 20}), point(1, QEventPoint::State::Pressed, {50, 60})}));
  ASSERT_TRUE(touch(&screen, QEvent::TouchUpdate,
                    {point(0, QEventPoint::State::Updated, {15, 20}), point(1, QEventPoint::State::Stationary, {50, 60})}));
  ASSERT_TRUE(touch(&screen, QEvent::TouchEnd,
                    {point(0, QEventPoint::State::Released, {15, 20}), point(1, QEventPoint::State::Released, {50, 60})}));
  // Two downs, contact 0's move, then two ups.
  ASSERT_EQ(events.size(), 5u) << "a stationary contact sends no move";
  EXPECT_EQ(events[0].type, PointerEventType::down);
  EXPECT_EQ(events[0].kind, PointerDeviceKind::touch);
  EXPECT_EQ(events[0].buttons, gestures::kPrimaryButton);
  EXPECT_NE(events[0].pointer, events[1].pointer);
  EXPECT_EQ(events[0].position, widget.mapToGlobal(QPointF(10, 20)));
  EXPECT_EQ(events[0].localPosition(), QPointF(10, 20));
  EXPECT_EQ(events[2].type, PointerEventType::move);
  EXPECT_EQ(events[2].pointer, events[0].pointer);
  // From x 10 to x 15: the delta is the way since the contact's previous position.
  EXPECT_EQ(events[2].delta, QPointF(5, 0));
  EXPECT_EQ(events[3].type, PointerEventType::up);
  EXPECT_EQ(events[3].buttons, 0);

  events.clear();
  touch(&screen, QEvent::TouchBegin, {point(0, QEventPoint::State::Pressed, {10, 20})});
  // The cancel lists no points, so the adapter has to remember by itself which contacts are down.
  touch(&screen, QEvent::TouchCancel, {});
  ASSERT_EQ(events.size(), 2u);
  // The two contacts of the first gesture had pointers of their own, so the third needs a higher
  // number although its touch id is 0 again.
  EXPECT_GT(events[0].pointer, 2) << "a Qt touch id used again is a new pointer";
  EXPECT_EQ(events[1].type, PointerEventType::cancel);
  EXPECT_EQ(events[1].pointer, events[0].pointer);
}

TEST_F(WidgetAdapterTest, PensAreStylusesAndErasersInvertedStylusesWhileTheyTouch) {
  EXPECT_FALSE(tablet(&pen, QEvent::TabletMove, {30, 30}, Qt::NoButton)) << "a hovering pen passes on";
  EXPECT_TRUE(tablet(&pen, QEvent::TabletPress, {30, 30}, Qt::LeftButton));
  EXPECT_TRUE(tablet(&pen, QEvent::TabletMove, {40, 30}, Qt::LeftButton));
  EXPECT_TRUE(tablet(&pen, QEvent::TabletRelease, {40, 30}, Qt::NoButton));
  EXPECT_TRUE(tablet(&eraser, QEvent::TabletPress, {30, 30}, Qt::LeftButton));
  // Press, move, release and the eraser's press: the hovering move left nothing behind.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, PointerDeviceKind::stylus);
  EXPECT_EQ(events[0].buttons, gestures::kPrimaryButton);
  EXPECT_EQ(events[1].delta, QPointF(10, 0));
  EXPECT_EQ(events[2].type, PointerEventType::up);
  EXPECT_EQ(events[3].kind, PointerDeviceKind::invertedStylus);
  EXPECT_NE(events[3].pointer, events[0].pointer);
}

TEST_F(WidgetAdapterTest, TouchpadsAndTheMouseAreLeftAlone) {
  // The same contact that the screen's test begins with, so only the device can explain the
  // refusal.
  EXPECT_FALSE(touch(&touchpad, QEvent::TouchBegin, {point(0, QEventPoint::State::Pressed, {10, 20})}));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), widget.mapToGlobal(QPointF(10, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(adapter.handle(&press));
  // Refused events must not leak a pointer event either, or the widget's children and the gestures
  // would both act on them.
  EXPECT_TRUE(events.empty());
}

}  // namespace
