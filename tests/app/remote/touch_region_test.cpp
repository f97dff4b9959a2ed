// Touch gestures over a real remote window on the simulated peer: what reaches the core's mouse and
// pointer operations for taps, drags, long presses, two-finger taps, zoom and three-finger scrolling.
#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "common/widgets/remote_input/raw_touch_gesture_region.h"
#include "core_answers.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "engine/manual_clock.h"
#include "libkestrio/option_store.h"
#include "libkestrio/simulated_peer.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/peer_info.h"
#include "qt_test_support.h"
#include "session_fixture.h"

using namespace session_test;
namespace standin = kestrio::standin;
using json = nlohmann::json;

namespace {

// The tests send made-up touch and pen events to the gesture region of a real page and read back
// what the core recorded as mouse and pointer sends. A test calls openPeer() first, which builds
// the page, waits for the picture and then puts time under a manual clock. The helpers press(),
// moveTo(), release() and wait() each let the chained sends finish before they return. mark()
// remembers how long the two records are, and buttons(), moves() and pointers() report what came
// after it, so expectations add up until the next mark().
class TouchRegionTest : public SessionTest {
 protected:
  void openPeer(const std::string& platform) {
    standin::writeOption(standin::OptionStore::UserDefault, "view_style", "adaptive");  // the picture fits the page
    standin::control::simulatePeer({.platform = platform, .framesPerSecond = 2});
    page = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", "123456789"}});
    page->resize(1000, 600);
    page->show();
    // Waits for all that the tests rely on: a visible region, the peer's platform known, the
    // picture under (500, 300), where many gestures start, and the cursor's first placement done.
    // A gesture sent earlier could mix with the placement.
    ASSERT_TRUE(test_support::pumpUntil([&] {
      remote = page->page("123456789");
      return remote && region() && region()->isVisible() && remote->ffi()->ffiModel->pi->platform == platform &&
             remote->ffi()->cursorModel->isInRemoteRect(500, 300) &&
             cursor().x == cursor().displayOriginX + 1;  // placed at the display's origin, once
    }, 5s)) << "the page shows the peer's image inside the touch region";
    test_support::pumpFor(100ms);
    // Made after the page has opened, so the opening runs in real time. From here on gesture
    // timeouts pass when wait() moves the clock.
    clock = std::make_unique<engine::ManualClock>();
    mark();
  }
  void TearDown() override {
    // The manual clock goes first, so that closing the page and the pump after it run in real
    // time. The page is deleted before the base class takes down the session's surroundings.
    clock.reset();
    delete page;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }

  // The region now shown (a change of the image's layout builds a new one).
  remote_input::RawTouchGestureDetectorRegion* region() const {
    // Looked up at each call, so callers should not keep the pointer across a layout change. It is
    // null while no such widget exists, which openPeer() tests for; remote must already be set.
    return dynamic_cast<remote_input::RawTouchGestureDetectorRegion*>(remote->findChild<QWidget*>("rawTouchGestureRegion"));
  }
  models::CursorModel& cursor() { return *remote->ffi()->cursorModel; }
  // A point of the region outside the remote image.
  QPoint outside() {
    // Searches the strips near the left and right edges from the top down, where a fitted picture
    // leaves bars. If there is no bar, the test fails but goes on with (0, 0).
    for (int y = 0; y < region()->height(); y += 2)
      for (int x : {2, region()->width() - 3})
        if (!cursor().isInRemoteRect(x, y)) return {x, y};
    ADD_FAILURE() << "the whole region shows the image";
    return {};
  }

  // Lets the core's answers come back until the sends they chain have all gone out.
  void settle() { core_answers::awaitCoreSettled(window(), sends); }
  static std::size_t sends() { return argsOf("session_send_mouse").size() + argsOf("session_send_pointer").size(); }
  void wait(std::chrono::milliseconds time) {
    // No real time is slept: timeouts due within the step fire, then their sends are awaited.
    clock->advance(time);
    settle();
  }
  void press(int id, QPoint at) {
    // The touch sequence is sent when the statement ends. Contacts chained in one statement
    // therefore arrive as one event, which is why the tests with several fingers spell it out
    // instead of calling press() repeatedly.
    QTest::touchEvent(region(), touchScreen()).press(id, at, region());
    settle();
  }
  void moveTo(int id, QPoint at) {
    QTest::touchEvent(region(), touchScreen()).move(id, at, region());
    settle();
  }
  void release(int id, QPoint at) {
    QTest::touchEvent(region(), touchScreen()).release(id, at, region());
    settle();
  }

  // Calls from now on only.
  void mark() {
    // The marks are positions in the core's record, which is not cleared.
    mouseMark = argsOf("session_send_mouse").size();
    pointerMark = argsOf("session_send_pointer").size();
  }
  std::vector<json> mouse() const {
    std::vector<json> out;
    const auto all = argsOf("session_send_mouse");
    // The second argument is itself JSON text, so it is parsed once more.
    for (std::size_t i = mouseMark; i < all.size(); ++i) out.push_back(json::parse(all[i][1].get<std::string>()));
    return out;
  }
  // "down left", "up right", "wheel 1" … for the button and wheel messages; moves left out.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const json& m : mouse()) {
      // A message without a type is a cursor move. One with type "down" and buttons "left" becomes
      // "down left".
      if (!m.contains("type")) continue;
      const std::string type = m["type"];
      out.push_back(type == "wheel" ? "wheel " + m["y"].get<std::string>() : type + " " + m["buttons"].get<std::string>());
    }
    return out;
  }
  // The button messages, once they are the expected ones or a bounded wait is over: chained sends go on
  // only as the core answers.
  void expectButtons(const std::vector<std::string>& expected, const std::string& note = "") const {
    // The result of the wait is ignored on purpose: the comparison below reports both lists if
    // they differ.
    test_support::pumpUntil([&] { return buttons() == expected; }, 3s);
    EXPECT_EQ(buttons(), expected) << note;
  }
  int moves() const {
    int count = 0;
    // A move carries x but no type; the truth value adds 1 or 0.
    for (const json& m : mouse()) count += !m.contains("type") && m.contains("x");
    return count;
  }
  std::vector<std::string> pointers() const {
    std::vector<std::string> out;
    const auto all = argsOf("session_send_pointer");
    // Kept as raw text, so a test can compare the exact form sent as well as the parsed values.
    for (std::size_t i = pointerMark; i < all.size(); ++i) out.push_back(all[i][1].get<std::string>());
    return out;
  }

  // A touch screen of each test's own, so no contact of an earlier test lingers.
  QPointingDevice* touchScreen() {
    // Made at first use and then kept, so all contacts of one test belong to the same device.
    if (!device) device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
  }

  QPointingDevice* device = nullptr;
  // Owned here and deleted in TearDown(); remote is obtained from it and is not deleted
  // separately.
  desktop::ConnectionTabPage* page = nullptr;
  desktop::RemotePage* remote = nullptr;
  std::unique_ptr<engine::ManualClock> clock;
  std::size_t mouseMark = 0;
  std::size_t pointerMark = 0;
};

TEST_F(TouchRegionTest, AMouseProducesNothingHere) {
  openPeer("Mac OS");
  QTest::mouseClick(region(), Qt::LeftButton, {}, {500, 300});
  test_support::doubleClick(region(), {500, 300});
  // Longer than both the 300 ms wait for a second tap and the 500 ms of a long press, so a gesture
  // wrongly begun would have reported by now.
  wait(600ms);
  EXPECT_TRUE(buttons().empty());
  EXPECT_TRUE(pointers().empty());
}

TEST_F(TouchRegionTest, ATapInsideClicksAtTheLiftAndOutsideSendsNothing) {
  openPeer("Mac OS");
  QWidget* keyScope = remote->keyScope();
  ASSERT_NE(keyScope, nullptr);
  // Focus is taken away first, so that finding it there after the press proves the touch brought
  // it.
  keyScope->clearFocus();
  press(0, {500, 300});
  EXPECT_EQ(remote->window()->focusWidget(), keyScope) << "a touch asks for the session's key focus";
  wait(20ms);
  release(0, {500, 300});
  EXPECT_TRUE(buttons().empty()) << "the arena waits for a second tap";
  wait(300ms);
  expectButtons({"down left", "up left"});
  const std::vector<json> sent = mouse();
  const auto down = std::find_if(sent.begin(), sent.end(), [](const json& m) { return m.contains("type"); });
  // Also guards the step back to the message before the down, which must exist.
  ASSERT_NE(down, sent.begin()) << "the cursor goes to the finger first";
  const QPointF remotePoint = cursor().remotePosition(500, 300);
  // The coordinates are sent as text. A difference of 1 is allowed for rounding to whole remote
  // pixels.
  EXPECT_NEAR(std::stod((down - 1)->at("x").get<std::string>()), remotePoint.x(), 1);
  EXPECT_NEAR(std::stod((down - 1)->at("y").get<std::string>()), remotePoint.y(), 1);

  // A pause keeps the next touch from counting as the second tap of a double tap.
  wait(500ms);
  mark();
  const QPoint out = outside();
  press(1, out);
  wait(20ms);
  release(1, out);
  wait(400ms);
  EXPECT_TRUE(buttons().empty());
}

TEST_F(TouchRegionTest, ATapEndingDuringAPanSendsOnlyTheUp) {
  openPeer("Mac OS");
  press(0, {300, 300});
  wait(20ms);
  release(0, {300, 300});
  // Still within the 300 ms in which the first tap waits for a second one, so the tap is undecided
  // when the next finger lands.
  wait(50ms);
  press(1, {600, 300});  // far from the tap: a pan of its own
  moveTo(1, {640, 300});
  moveTo(1, {660, 300});
  expectButtons({"down left"}, "the pan holds the left button");
  wait(300ms);  // the tap's arena is decided now
  expectButtons({"down left", "up left"}, "the tap adds only its up");
  release(1, {660, 300});
  // One down and two ups: the first up belongs to the tap, the second to the finger that ends the
  // pan.
  expectButtons({"down left", "up left", "up left"});
}

TEST_F(TouchRegionTest, APenOrAnEraserTapClicksLikeAFinger) {
  openPeer("Mac OS");
  for (auto type : {QPointingDevice::PointerType::Pen, QPointingDevice::PointerType::Eraser}) {
    SCOPED_TRACE(int(type));
    // Starts the list afresh for each pointer type, so the second round does not see the first
    // one's click.
    mark();
    QPointingDevice stylus("stylus", 40 + int(type), QInputDevice::DeviceType::Stylus, type,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const QPointF at(500, 300);
    const QPointF global = region()->mapToGlobal(at);
    // Tablet events are built by hand and sent straight to the region, as the touch helpers make
    // touch contacts only. The position is given both in the region and on the screen.
    QTabletEvent press(QEvent::TabletPress, &stylus, at, global, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                       Qt::LeftButton);
    QApplication::sendEvent(region(), &press);
    settle();
    wait(20ms);
    // On the lift the left button is the one that changed and no button is still held; the
    // pressure is back to 0.
    QTabletEvent lift(QEvent::TabletRelease, &stylus, at, global, 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                      Qt::NoButton);
    QApplication::sendEvent(region(), &lift);
    settle();
    wait(300ms);
    expectButtons({"down left", "up left"});
    // Keeps the eraser's tap from joining the pen's as a double tap.
    wait(500ms);
  }
}

TEST_F(TouchRegionTest, ADragHoldsTheLeftButtonAndPansTheCursor) {
  openPeer("Mac OS");
  press(0, {400, 300});
  const double startX = cursor().x;
  moveTo(0, {440, 300});
  moveTo(0, {480, 310});
  // The button goes down once the movement has made this a drag. The cursor position is read
  // around the second half of the test's movement as well, so the pan is checked along with the
  // button.
  expectButtons({"down left"});
  const double pannedX = cursor().x;
  EXPECT_GT(pannedX, startX);
  release(0, {480, 310});
  expectButtons({"down left", "up left"});
  EXPECT_GT(moves(), 2);

  wait(600ms);
  mark();
  const QPoint out = outside();
  press(1, out);
  // Moves 40 towards the picture: from the left strip at x 2 to 42, or leftwards from the right
  // strip. The start point decides, so no down is sent.
  moveTo(1, out + QPoint(out.x() < 500 ? 40 : -40, 0));
  release(1, out + QPoint(out.x() < 500 ? 40 : -40, 0));
  wait(400ms);
  expectButtons({"up left"}, "a drag from outside the image: only the up");
}

TEST_F(TouchRegionTest, ALongPressRightClicksAt500msAndLiftsTheLeftButton) {
  openPeer("Mac OS");
  press(0, {500, 300});
  wait(499ms);
  EXPECT_TRUE(buttons().empty());
  // 499 + 1 = 500 ms: the whole right click goes out while the finger is still down.
  wait(1ms);
  expectButtons({"down right", "up right"});
  release(0, {500, 300});
  wait(400ms);
  // The lift adds a left up although no left down was sent.
  expectButtons({"down right", "up right", "up left"});
}

TEST_F(TouchRegionTest, TowardsAndroidALongPressHoldsTheLeftButtonAndFollowsTheFinger) {
  openPeer("Android");
  press(0, {500, 300});
  expectButtons({"down left"}, "at the touch");
  wait(500ms);
  // Half a second held adds no right click here, unlike towards the Mac OS peer.
  expectButtons({"down left"});
  // The touch itself may already have sent moves, so the count is taken again before the finger
  // travels.
  const int before = moves();
  const double x = cursor().x;
  moveTo(0, {560, 300});
  EXPECT_GT(moves(), before);
  EXPECT_GT(cursor().x, x) << "the cursor follows";
  release(0, {560, 300});
  expectButtons({"down left", "up left"});
}

TEST_F(TouchRegionTest, ATwoFingerTapIsOneRightClick) {
  openPeer("Mac OS");
  QTest::touchEvent(region(), touchScreen()).press(0, {450, 300}, region()).press(1, {550, 300}, region());
  settle();
  wait(30ms);
  QTest::touchEvent(region(), touchScreen()).release(0, {450, 300}, region()).release(1, {550, 300}, region());
  settle();
  // 30 + 269 = 299 ms since the fingers landed; the next millisecond completes 300.
  wait(269ms);
  EXPECT_TRUE(buttons().empty());
  wait(1ms);
  // Time enough for a stray second click, from a single tap or a long press, to appear in the
  // list.
  wait(500ms);
  expectButtons({"down right", "up right"});
}

TEST_F(TouchRegionTest, ZoomSendsTheScaleChangesInThousandthsAndEndsWithZeroAndALeftUp) {
  openPeer("Mac OS");
  QTest::touchEvent(region(), touchScreen()).press(0, {400, 300}, region()).press(1, {600, 300}, region());
  settle();
  // The span is the mean distance of the fingers from their midpoint: 400 and 600 give 100, 400
  // and 650 give 125. The first message carries 1.25 - 1 = 0.25 as 250.
  moveTo(1, {650, 300});  // span 100 -> 125: the gesture is won, scale 1.25
  moveTo(1, {650, 300});  // no change: nothing sent
  moveTo(1, {675, 300});  // 125 -> 137.5: 1.375
  QTest::touchEvent(region(), touchScreen()).release(0, {400, 300}, region()).release(1, {675, 300}, region());
  settle();
  // Three pointer messages are due: 250, then 1.375 - 1.25 as 125, then the closing 0. The
  // unchanged move between them adds none.
  test_support::pumpUntil([&] { return pointers().size() == 3 && !buttons().empty(); }, 3s);
  std::vector<json> values;
  for (const std::string& text : pointers()) values.push_back(json::parse(text));
  ASSERT_EQ(values.size(), 3u);
  // Compared as text, which also fixes the order of the keys and the compact form.
  EXPECT_EQ(pointers()[0], R"({"k":"touch","v":{"t":"scale","v":250}})");
  EXPECT_EQ(values[1]["v"]["v"], 125);
  EXPECT_EQ(values[2]["v"]["v"], 0);
  expectButtons({"up left"});
}

TEST_F(TouchRegionTest, TheCameraViewSendsNoScale) {
  openPeer("Mac OS");
  // A second region on the same session, with the last argument true, is laid over the page's own
  // one and receives the events directly.
  auto camera = new remote_input::RawTouchGestureDetectorRegion(new QWidget, remote->ffi(), true);
  camera->setParent(region()->parentWidget());
  camera->setGeometry(region()->geometry());
  camera->show();
  camera->raise();
  QTest::touchEvent(camera, touchScreen()).press(0, {400, 300}, camera).press(1, {600, 300}, camera);
  settle();
  // 400 and 680 give a span of 140 after 100, a scale of 1.4. That is more than the zoom test
  // needs to win the gesture, yet not even the closing 0 may be sent.
  QTest::touchEvent(camera, touchScreen()).move(0, {400, 300}, camera).move(1, {680, 300}, camera);
  settle();
  QTest::touchEvent(camera, touchScreen()).release(0, {400, 300}, camera).release(1, {680, 300}, camera);
  settle();
  EXPECT_TRUE(pointers().empty());
  delete camera;
}

TEST_F(TouchRegionTest, ThreeFingersStepTheWheelOnceTheRemainderExceedsOne) {
  openPeer("Mac OS");
  QPoint a{300, 200}, b{500, 200}, c{700, 200};
  QTest::touchEvent(region(), touchScreen()).press(0, a, region()).press(1, b, region()).press(2, c, region());
  settle();
  c += QPoint(60, 0);  // sideways: the gesture is won without vertical travel
  moveTo(2, c);
  // The gesture must be won before the counting starts, or the first downward pixels could go into
  // winning it.
  ASSERT_EQ(region()->customTouch().gestureState(), gestures::GestureState::threeFingerVerticalDrag);
  std::vector<int> stepsAfter;
  for (int pixel = 1; pixel <= 10; ++pixel) {
    a += QPoint(0, 3);  // one finger 3 down: the three fingers' focal point 1 down
    moveTo(0, a);
    // moveTo() has already waited for the sends, so the list can be read at once. Marking after a
    // step lets the next one be seen by itself.
    if (!buttons().empty()) {
      stepsAfter.push_back(pixel);
      mark();
    }
  }
  // Ten updates of 1 give two steps, at the fifth and the tenth pixel.
  EXPECT_EQ(stepsAfter, (std::vector<int>{5, 10}));
  a += QPoint(0, 30);  // one update of 10
  moveTo(0, a);
  // 30 down with one finger moves the focal point by 10 in a single update, and that gives one
  // step, not the two that ten small updates gave.
  expectButtons({"wheel 1"});
  c += QPoint(0, -30);
  // Another finger 30 up moves the focal point 10 up, so the sign turns.
  moveTo(2, c);
  expectButtons({"wheel 1", "wheel -1"}, "upwards travel");
  QTest::touchEvent(region(), touchScreen()).release(0, a, region()).release(1, b, region()).release(2, c, region());
  settle();
}

TEST_F(TouchRegionTest, AnAndroidPeerGetsNoThreeFingerScrolling) {
  openPeer("Android");
  QPoint a{300, 200}, b{500, 200}, c{700, 200};
  QTest::touchEvent(region(), touchScreen()).press(0, a, region()).press(1, b, region()).press(2, c, region());
  settle();
  // Whatever the landing fingers sent is left out of the check.
  mark();
  c += QPoint(60, 0);
  moveTo(2, c);
  ASSERT_EQ(region()->customTouch().gestureState(), gestures::GestureState::threeFingerVerticalDrag);
  for (int i = 0; i < 5; ++i) {
    // The focal point moves 10 in each update, which was enough for a wheel step in the test
    // above.
    a += QPoint(0, 30);
    moveTo(0, a);
  }
  // Looks for wheel messages alone; other button messages are allowed.
  for (const std::string& b : buttons()) EXPECT_EQ(b.rfind("wheel", 0), std::string::npos) << b;
  QTest::touchEvent(region(), touchScreen()).release(0, a, region()).release(1, b, region()).release(2, c, region());
  settle();
}

}  // namespace
