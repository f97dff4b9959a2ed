// The hold-tap, two-finger tap and finger-count recognizers, and the toolkit's standard ones, driven by
// synthetic pointer sequences through the arena on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/widgets/gestures/custom_touch_recognizer.h"
#include "common/widgets/gestures/double_finer_tap_recognizer.h"
#include "common/widgets/gestures/double_tap_recognizer.h"
#include "common/widgets/gestures/hold_tap_move_recognizer.h"
#include "common/widgets/gestures/long_press_recognizer.h"
#include "common/widgets/gestures/tap_recognizer.h"
#include "fingers.h"

namespace {

using namespace gesture_test;
using gestures::GestureState;

// The dispatcher and clock are declared before fingers, which keeps references to both.
// Recognizers belong to the derived fixtures or test bodies, so they are destroyed before the
// dispatcher they were built with.
class RecognizerTest : public testing::Test {
 protected:
  engine::ManualClock clock;
  gestures::GestureDispatcher dispatcher;
  Fingers fingers{dispatcher, clock};
  std::vector<std::string> log;
};

// Turns the recognizer's callbacks into log entries, so that a test compares the whole sequence at
// once. startKind stays empty until a drag has started.
class HoldTapMoveTest : public RecognizerTest {
 protected:
  void SetUp() override {
    dispatcher.add(&recognizer);
    recognizer.onHoldDragStart = [this](const gestures::DragStartDetails& d) {
      log.push_back("start");
      startKind = d.kind;
    };
    recognizer.onHoldDragUpdate = [this](const gestures::DragUpdateDetails& d) {
      log.push_back("update " + std::to_string(int(d.delta.x())));
    };
    recognizer.onHoldDragEnd = [this](const gestures::DragEndDetails&) { log.push_back("end"); };
  }
  gestures::HoldTapMoveGestureRecognizer recognizer{dispatcher};
  std::optional<gestures::PointerDeviceKind> startKind;
};

// The second down comes 70 ms after the first (20 held, 50 waited) and about 11 away, so it counts
// as a second press. It starts at exactly 300 ms: nothing at 299, "start" one millisecond later.
// The first tap was a touch, so the stylus can only come from the second down.
TEST_F(HoldTapMoveTest, ASecondPressHeldStillIsAcceptedAfter300msAndItsLiftEndsTheDrag) {
  fingers.tap(1, {100, 100});
  fingers.wait(50ms);
  fingers.down(2, {110, 105}, gestures::kPrimaryButton, gestures::PointerDeviceKind::stylus);
  fingers.wait(299ms);
  EXPECT_TRUE(log.empty());
  fingers.wait(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  EXPECT_EQ(startKind, gestures::PointerDeviceKind::stylus) << "the kind of the last down";
  fingers.moveBy(2, {30, 0});
  fingers.up(2);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "update 30", "end"}));
}

TEST_F(HoldTapMoveTest, MovingTheSecondPressBeyondTheSlopAcceptsItAtOnce) {
  fingers.tap(1, {100, 100});
  fingers.wait(50ms);
  fingers.down(2, {100, 100});
  fingers.moveBy(2, {18, 0});
  EXPECT_TRUE(log.empty()) << "18 is still within the slop";
  // The total of 19 passes the slop, and this one move gives both the start and an update. The
  // update carries the delta of this move, 1, not the 19 travelled since the down.
  fingers.moveBy(2, {1, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"start", "update 1"}));
  // Longer than the 300 ms hold, so a timer left running after the early start would show up as
  // another "start".
  fingers.wait(400ms);
  EXPECT_EQ(log.size(), 2u) << "no second start from the timer";
}

// The limits for a second press: at most 100 away, at least 40 ms after the first down, and less
// than 300 ms after the first up. In the fourth case 10 held plus 20 waited make 30 ms, which is
// too early, so that press counts as a first one and its long hold starts nothing.
TEST_F(HoldTapMoveTest, WhichSecondPressesCount) {
  struct Case {
    const char* name;
    std::chrono::milliseconds firstHeld;
    std::chrono::milliseconds gap;  // from the first up to the second down
    QPointF second;
    bool starts;
  };
  const Case cases[] = {
      {"near and in time", 20ms, 50ms, {150, 100}, true},
      {"exactly 100 away", 20ms, 50ms, {200, 100}, true},
      {"more than 100 away: not tracked", 20ms, 50ms, {201, 100}, false},
      {"within 40 ms of the first down: a new first press", 10ms, 20ms, {100, 100}, false},
      {"first tap forgotten 300 ms after its up", 20ms, 300ms, {100, 100}, false},
      {"just before the first tap is forgotten", 20ms, 299ms, {100, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    fingers.tap(1, {100, 100}, c.firstHeld);
    fingers.wait(c.gap);
    fingers.down(2, c.second);
    // The full hold time, so an accepted second press has started by now.
    fingers.wait(300ms);
    EXPECT_EQ(log.empty(), !c.starts);
    fingers.up(2);
    // Outlasts the 300 ms memory of a first tap, so that this case's presses cannot pair with
    // those of the next.
    fingers.wait(400ms);
  }
}

// Pointer 2 goes down 20 ms after pointer 1, under the 40 ms limit, and takes over as first tap.
// Pointer 3 follows 80 ms after pointer 2 (30 held, 50 waited), so it is the second press and
// starts after its 300 ms.
TEST_F(HoldTapMoveTest, ATooEarlySecondPressBecomesTheFirstTapOfANewGesture) {
  fingers.tap(1, {100, 100}, 10ms);
  fingers.wait(10ms);
  fingers.tap(2, {100, 100}, 30ms);  // restarts: this is the first tap now
  fingers.wait(50ms);
  fingers.down(3, {100, 100});
  fingers.wait(300ms);
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
}

// The lift leaves the timer running: 100 ms before it and 200 ms after it make the 300 ms since
// the second down.
TEST_F(HoldTapMoveTest, ASecondPressLiftedEarlyEndsAtTheLiftAndStillStartsWhenItsTimerFires) {
  fingers.tap(1, {100, 100});
  fingers.wait(50ms);
  fingers.down(2, {100, 100});
  fingers.wait(100ms);
  fingers.up(2);
  EXPECT_EQ(log, (std::vector<std::string>{"end"}));
  fingers.wait(200ms);
  EXPECT_EQ(log, (std::vector<std::string>{"end", "start"}));
}

// Unlike a lift, a cancel stops the timer and reports no end, so even 400 ms later the log is
// empty.
TEST_F(HoldTapMoveTest, ACancelledPointerStartsOver) {
  fingers.tap(1, {100, 100});
  fingers.wait(50ms);
  fingers.down(2, {100, 100});
  fingers.cancel(2);
  fingers.wait(400ms);
  EXPECT_TRUE(log.empty());
}

// Logs the local x of a down and the device kind of the tap, so a test can tell which finger's
// details were passed on.
class DoubleFinerTapTest : public RecognizerTest {
 protected:
  void SetUp() override {
    dispatcher.add(&recognizer);
    recognizer.onDoubleFinerTapDown = [this](const gestures::PointerDetails& d) {
      log.push_back("down " + std::to_string(int(d.localPosition.x())));
    };
    recognizer.onDoubleFinerTap = [this](const gestures::PointerDetails& d) {
      log.push_back(d.kind == gestures::PointerDeviceKind::touch ? "tap touch" : "tap other");
    };
  }
  gestures::DoubleFinerTapGestureRecognizer recognizer{dispatcher};
};

// The window runs from the first down: 10 + 50 + 239 is 299 ms, and one more completes it. The tap
// is reported there and not at the lifts, because a further finger may still come down until then
// and rule it out.
TEST_F(DoubleFinerTapTest, TwoFingersLiftedInsideTheWindowGiveOneTapAt300ms) {
  fingers.down(1, {100, 100});
  fingers.wait(10ms);
  fingers.down(2, {160, 100});
  fingers.wait(50ms);
  fingers.up(1);
  fingers.up(2);
  EXPECT_EQ(log, (std::vector<std::string>{"down 150"})) << "the second down, in local coordinates";
  fingers.wait(239ms);
  EXPECT_EQ(log.size(), 1u);
  fingers.wait(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"down 150", "tap touch"}));
}

// Each case breaks one condition: the number of fingers, the slop of 18, or lifting inside the 300
// ms window.
TEST_F(DoubleFinerTapTest, OtherFingerCountsOrMovesGiveNoTap) {
  struct Case {
    const char* name;
    int fingerCount;
    QPointF move;
    std::chrono::milliseconds liftAfter;
  };
  const Case cases[] = {
      {"one finger", 1, {}, 50ms},
      {"three fingers", 3, {}, 50ms},
      {"two fingers, one moved beyond 18", 2, {19, 0}, 50ms},
      {"two fingers lifted after the window", 2, {}, 310ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    for (int i = 0; i < c.fingerCount; ++i) fingers.down(10 + i, {100.0 + 50 * i, 100});
    // Cases without movement send a move with a zero delta here, which must not count as moving.
    fingers.moveBy(10, c.move);
    fingers.wait(c.liftAfter);
    for (int i = 0; i < c.fingerCount; ++i) fingers.up(10 + i);
    fingers.wait(400ms);
    // Counts only taps, because a down may rightly have been logged when a second finger landed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "tap touch"), 0);
  }
  log.clear();
  fingers.down(20, {100, 100});
  fingers.down(21, {150, 100});
  fingers.up(20);
  fingers.up(21);
  fingers.wait(300ms);
  EXPECT_EQ(std::count(log.begin(), log.end(), "tap touch"), 1) << "the recognizer starts over after each window";
}

// Records every handler's call by name. The three-finger drag has an update handler only, so it
// never shows a start or an end in these logs.
class CustomTouchTest : public RecognizerTest {
 protected:
  void SetUp() override {
    // A competitor, so that the pan has to win its arenas (alone it would win every touch at once).
    tap.onTapUp = [this](const gestures::PointerDetails&) { log.push_back("tap"); };
    dispatcher.add(&tap);
    dispatcher.add(&recognizer);
    recognizer.onOneFingerPanStart = [this](const gestures::DragStartDetails&) { log.push_back("pan start"); };
    recognizer.onOneFingerPanUpdate = [this](const gestures::DragUpdateDetails&) { log.push_back("pan"); };
    recognizer.onOneFingerPanEnd = [this](const gestures::DragEndDetails&) { log.push_back("pan end"); };
    recognizer.onOneFingerPanCancel = [this] { log.push_back("pan cancel"); };
    recognizer.onTwoFingerScaleStart = [this](const gestures::ScaleStartDetails&) { log.push_back("scale start"); };
    recognizer.onTwoFingerScaleUpdate = [this](const gestures::ScaleUpdateDetails& d) {
      log.push_back("scale " + std::to_string(d.pointerCount));
    };
    recognizer.onTwoFingerScaleEnd = [this](const gestures::ScaleEndDetails&) { log.push_back("scale end"); };
    recognizer.onThreeFingerVerticalDragUpdate = [this](const gestures::DragUpdateDetails&) { log.push_back("three"); };
  }
  // Puts fingers down at 100 apart and spreads the last one until the gesture is won.
  void place(int count) {
    for (int i = 0; i < count; ++i) fingers.down(i + 1, {100.0 + 100 * i, 300});
    fingers.moveBy(count, {40, 40});
  }
  gestures::TapGestureRecognizer tap{dispatcher, 100ms};
  gestures::CustomTouchGestureRecognizer recognizer{dispatcher};
};

// The first 10 is within the slop. At 20 in all the pan wins and gives a start and an update, the
// 5 after it gives one more update. The state outlives the lift by 200 ms, which lets a following
// drag continue the pan.
TEST_F(CustomTouchTest, OneFingerPansWithStartUpdatesAndEnd) {
  fingers.down(1, {100, 100});
  fingers.moveBy(1, {10, 0});
  EXPECT_TRUE(log.empty()) << "within the pan slop";
  fingers.moveBy(1, {10, 0});
  fingers.moveBy(1, {0, 5});
  fingers.up(1);
  EXPECT_EQ(log, (std::vector<std::string>{"pan start", "pan", "pan", "pan end"}));
  EXPECT_EQ(recognizer.gestureState(), GestureState::oneFingerPan);
  fingers.wait(200ms);
  EXPECT_EQ(recognizer.gestureState(), GestureState::none) << "200 ms after the end";
}

// Each update restarts the 200 ms. The second check comes 349 ms after the lift but only 199 ms
// after the last move, so the state is still the scale; one millisecond later it is given up.
// "scale 1" shows the two-finger handler being called with one finger left.
TEST_F(CustomTouchTest, TwoFingersThenOneKeepTheScaleUntil200msPassWithoutUpdates) {
  place(2);
  EXPECT_EQ(log, (std::vector<std::string>{"scale start", "scale 2"}));
  fingers.up(2);
  EXPECT_EQ(log.back(), "scale end");
  log.clear();
  fingers.moveBy(1, {5, 0});
  fingers.wait(150ms);
  fingers.moveBy(1, {5, 0});
  fingers.wait(199ms);
  EXPECT_EQ(log, (std::vector<std::string>{"scale 1", "scale 1"})) << "updates still go to the scale handler";
  EXPECT_EQ(recognizer.gestureState(), GestureState::twoFingerScale);
  fingers.wait(1ms);
  fingers.moveBy(1, {5, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"scale 1", "scale 1", "pan start", "pan"}));
}

TEST_F(CustomTouchTest, ThreeFingersThenTwoKeepTheThreeFingerHandlerUntil200msQuiet) {
  place(3);
  EXPECT_EQ(recognizer.gestureState(), GestureState::threeFingerVerticalDrag);
  fingers.up(3);
  log.clear();
  fingers.moveBy(1, {0, 5});
  fingers.wait(100ms);
  fingers.moveBy(1, {0, 5});
  EXPECT_EQ(log, (std::vector<std::string>{"three", "three"}));
  // Measured from the last move, not from the lift 100 ms earlier. No finger moves during the
  // wait, so it is the timer that changes the state and reports "scale start".
  fingers.wait(200ms);
  EXPECT_EQ(recognizer.gestureState(), GestureState::twoFingerScale);
  EXPECT_EQ(log.back(), "scale start");
  fingers.moveBy(1, {0, 5});
  EXPECT_EQ(log.back(), "scale 2");
}

// Adding fingers needs no quiet time, in contrast to lifting them: the clock never advances here.
// Once the first gesture is won, moves of 5 are enough for the next one, though that is less than
// the slop.
TEST_F(CustomTouchTest, FromOneFingerTwoAndThreeStartAtOnce) {
  fingers.down(1, {100, 100});
  fingers.moveBy(1, {30, 0});
  fingers.down(2, {300, 100});
  fingers.moveBy(2, {5, 0});
  fingers.down(3, {500, 100});
  fingers.moveBy(3, {5, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"pan start", "pan", "pan end", "scale start", "scale 2", "scale end", "three"}))
      << "each added finger ends the scale recognizer's gesture first";
}

TEST_F(CustomTouchTest, FourFingersChangeNoState) {
  place(4);
  EXPECT_TRUE(log.empty()) << "in state none four fingers reach no handler";
  EXPECT_EQ(recognizer.gestureState(), GestureState::none);
  for (int i = 1; i <= 4; ++i) fingers.up(i);
  // More than the 200 ms after an end, so the second half begins without anything left of the
  // first.
  fingers.wait(300ms);
  log.clear();
  place(2);
  // No move comes between the third and fourth down, so the three-finger state is never entered
  // and the scale stays current.
  fingers.down(3, {700, 300});
  fingers.down(4, {800, 300});
  fingers.moveBy(4, {5, 0});
  EXPECT_EQ(recognizer.gestureState(), GestureState::twoFingerScale);
  EXPECT_EQ(log.back(), "scale 4") << "passed to the handler of the current state";
}

TEST_F(CustomTouchTest, ANewDragInside200msOfAPansEndContinuesIt) {
  fingers.down(1, {100, 100});
  fingers.moveBy(1, {30, 0});
  fingers.up(1);
  // Inside the 200 ms, so the state is still the pan when the next finger lands and its drag gives
  // an update without a start.
  fingers.wait(150ms);
  log.clear();
  fingers.down(2, {100, 100});
  fingers.moveBy(2, {30, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"pan"})) << "no new start";
  fingers.up(2);
  // Past the 200 ms: the same drag now gives a start again.
  fingers.wait(250ms);
  log.clear();
  fingers.down(3, {100, 100});
  fingers.moveBy(3, {30, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"pan start", "pan"}));
}

// A lost touch reports a cancel only if the state is still the pan. The first tap follows the pan
// at once, so it does; the second follows a two-finger scale, so it returns the state to none
// without a cancel.
TEST_F(CustomTouchTest, ARejectedPanReportsCancel) {
  fingers.down(1, {100, 100});
  fingers.moveBy(1, {30, 0});
  fingers.up(1);
  log.clear();
  fingers.tap(2, {100, 100});  // inside 200 ms: still a pan; the tap wins this touch
  EXPECT_EQ(log, (std::vector<std::string>{"pan cancel", "tap"}));
  EXPECT_EQ(recognizer.gestureState(), GestureState::none);
  log.clear();
  place(2);
  fingers.up(1);
  fingers.up(2);
  fingers.tap(3, {100, 100});
  EXPECT_EQ(std::count(log.begin(), log.end(), "pan cancel"), 0) << "rejection elsewhere only returns to none";
  EXPECT_EQ(recognizer.gestureState(), GestureState::none);
}

// Both recognizers compete for each touch. The lift at 100 ms does not bring the tap's "up", since
// the double tap keeps the arena undecided while it waits for a second touch; "up" appears once
// that wait is over. The down reads 90 because local x is 10 less than the touch at 100.
TEST_F(RecognizerTest, TheTapReportsItsDownAtThePressDeadlineAndItsUpOnceItWins) {
  gestures::TapGestureRecognizer tap(dispatcher, 100ms);
  gestures::DoubleTapGestureRecognizer doubleTap(dispatcher);
  dispatcher.add(&tap);
  dispatcher.add(&doubleTap);
  tap.onTapDown = [&](const gestures::PointerDetails& d) { log.push_back("down " + std::to_string(int(d.localPosition.x()))); };
  tap.onTapUp = [&](const gestures::PointerDetails&) { log.push_back("up"); };
  doubleTap.onDoubleTapDown = [&](const gestures::PointerDetails&) { log.push_back("double down"); };
  doubleTap.onDoubleTap = [&] { log.push_back("double"); };
  fingers.down(1, {100, 100});
  fingers.wait(99ms);
  EXPECT_TRUE(log.empty());
  fingers.wait(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"down 90"}));
  fingers.up(1);
  EXPECT_EQ(log.size(), 1u) << "the double tap holds the arena";
  fingers.wait(300ms);
  EXPECT_EQ(log, (std::vector<std::string>{"down 90", "up"}));
  log.clear();
  fingers.wait(500ms);
  // Held for 20 ms, less than the tap's 100 ms deadline, so the tap reports no down. The second
  // touch comes 100 ms after the lift and 10 away, which is near and soon enough for a double tap.
  fingers.tap(2, {100, 100});
  fingers.wait(100ms);
  fingers.tap(3, {110, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"double down", "double"})) << "two quick taps are a double tap";
  // Gives a late "up" from the losing tap time to appear; the log must stay at two entries.
  fingers.wait(500ms);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(RecognizerTest, TheLongPressReportsItsDownAtOnceThePressAtTheDeadlineThenMovesAndUp) {
  gestures::TapGestureRecognizer tap(dispatcher, 100ms);
  gestures::LongPressGestureRecognizer longPress(dispatcher, 500ms);
  dispatcher.add(&tap);
  dispatcher.add(&longPress);
  tap.onTapUp = [&](const gestures::PointerDetails&) { log.push_back("tap"); };
  longPress.onLongPressDown = [&](const gestures::PointerDetails&) { log.push_back("down"); };
  longPress.onLongPress = [&] { log.push_back("long"); };
  longPress.onLongPressMoveUpdate = [&](const gestures::PointerDetails&) { log.push_back("move"); };
  longPress.onLongPressUp = [&] { log.push_back("up"); };
  fingers.down(1, {100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"down"}));
  fingers.wait(499ms);
  EXPECT_EQ(log.size(), 1u);
  fingers.wait(1ms);
  // After the long press has won, movement beyond the slop is reported as a move and no longer
  // ends the gesture.
  fingers.moveBy(1, {40, 0});
  fingers.up(1);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "long", "move", "up"}));
  log.clear();
  fingers.down(2, {100, 100});
  // One beyond the slop of 18 and before the 500 ms deadline, so both recognizers give this touch
  // up. The down was already reported at the press, which is why it stands alone: a "down" does
  // not promise a "long" or an "up".
  fingers.moveBy(2, {19, 0});
  fingers.wait(600ms);
  fingers.up(2);
  EXPECT_EQ(log, (std::vector<std::string>{"down"})) << "moved beyond the slop first: no long press, no tap";
}

}  // namespace
