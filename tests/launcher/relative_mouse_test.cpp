/*
 * Follows relative mouse mode from App's request to the deltas App receives. Motion enters through
 * the simulated system's event monitors or as Qt mouse moves, the shared state adds up the
 * fractions, and whole points go out as onMouseDelta to the window that switched the mode on last.
 * Failures are scripted as results of the simulated system, whose call list and log then show how
 * the mode reacted. The state is one object for the whole process, so each test switches the mode
 * on itself and relies on the fixture to switch it off.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>

#include "appkit/events.h"
#include "host_fixture.h"

using namespace host_test;
using engine::EncodableValue;
using engine::makeMap;
using launcher::RelativeMouseState;

namespace {

appkit::Event motion(double dx, double dy, appkit::EventType type = appkit::EventType::mouseMoved) {
  return appkit::Event{type, dx, dy};
}

EncodableValue delta(int dx, int dy) { return makeMap({{"dx", dx}, {"dy", dy}}); }

class RelativeMouseTest : public HostFixture {
 protected:
  // A failed assertion here leaves only this helper; the calling test goes on.
  void enable(HostedWindow& w) { ASSERT_EQ(call(w, "enableNativeRelativeMouseMode").value, EncodableValue(true)); }
  // Sends the events through the monitors; every one must come out unchanged.
  void feed(const std::vector<appkit::Event>& events) {
    for (const auto& e : events) {
      auto out = appkit::dispatchLocalEvent(e);
      ASSERT_TRUE(out);
      EXPECT_EQ(out->deltaX, e.deltaX);
      EXPECT_EQ(out->deltaY, e.deltaY);
    }
    // Deltas reach App through the event loop, so it has to run before the caller looks at them.
    test_support::pumpFor(std::chrono::milliseconds(20));
  }
  std::shared_ptr<RelativeMouseState> state = RelativeMouseState::shared();
};

TEST_F(RelativeMouseTest, AccumulatesAndSendsWholePointsTruncatedTowardZero) {
  struct Case {
    const char* name;
    std::vector<appkit::Event> events;
    std::vector<EncodableValue> sent;
    double remainderX, remainderY;
  };
  // Three times 0.4 adds up to 1.2: 1 is sent and 0.2 stays for later motion. Twice -0.6 gives
  // -1.2, which sends -1 and keeps -0.2; rounding down would have sent -2. A sum without a whole
  // point on either axis sends nothing.
  std::vector<Case> cases = {
      {"three times 0.4", {motion(0.4, 0), motion(0.4, 0), motion(0.4, 0)}, {delta(1, 0)}, 0.2, 0},
      {"twice -0.6", {motion(-0.6, 0), motion(-0.6, 0)}, {delta(-1, 0)}, -0.2, 0},
      {"2.5 and 0.3 at once", {motion(2.5, 0.3)}, {delta(2, 0)}, 0.5, 0.3},
      {"both zero", {motion(0, 0)}, {}, 0, 0},
      {"dragging counts too", {motion(0, -3.75, appkit::EventType::leftMouseDragged)}, {delta(0, -3)}, 0, -0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case switches the mode on and off again, so no remainder carries over into the next.
    enable(*hosted);
    hosted->deltas.clear();
    feed(c.events);
    EXPECT_EQ(hosted->deltas, c.sent);
    // Sums of values like 0.4 are not exact in binary, hence the tolerance.
    EXPECT_NEAR(state->accumulatedDeltaX, c.remainderX, 1e-9);
    EXPECT_NEAR(state->accumulatedDeltaY, c.remainderY, 1e-9);
    call(*hosted, "disableNativeRelativeMouseMode");
  }
}

// Qt's mouse moves reach the mode as motion; while it is on the cursor is held where it was, so
// every move, diagonal ones included, is motion from the same place.
TEST_F(RelativeMouseTest, EveryMoveOfTheMouseIsHeldBackWhileTheModeIsOn) {
  QWindow target;
  target.create();
  enable(*hosted);
  hosted->deltas.clear();
  auto moveTo = [&](QPointF global) {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &move);
  };
  // The first move only sets the held position (100, 100), so five moves give four deltas. Both
  // moves to (110, 90) count as (10, -10), because the second is measured from the held position
  // and not from the first; both moves to (103, 100) give (3, 0).
  for (QPointF at : {QPointF(100, 100), QPointF(110, 90), QPointF(110, 90), QPointF(103, 100), QPointF(103, 100)}) moveTo(at);
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(test_support::pumpUntil([&] { return hosted->deltas.size() >= 4; }));
  EXPECT_EQ(hosted->deltas, (std::vector<EncodableValue>{delta(10, -10), delta(10, -10), delta(3, 0), delta(3, 0)}));
  call(*hosted, "disableNativeRelativeMouseMode");
}

TEST_F(RelativeMouseTest, OnAndOffKeepTheInvariants) {
  enable(*hosted);
  EXPECT_TRUE(state->enabled);
  EXPECT_TRUE(state->eventMonitor);
  EXPECT_TRUE(state->deltaChannel.lock());
  EXPECT_FALSE(appkit::mouseAndCursorAssociated());
  EXPECT_EQ(appkit::installedMonitorCount(), 1u);
  // Leaves half a point in the sum, which is too little to send; switching off has to discard it,
  // or it would leak into the next use of the mode.
  feed({motion(0.5, 0)});
  call(*hosted, "disableNativeRelativeMouseMode");
  EXPECT_FALSE(state->enabled);
  EXPECT_FALSE(state->eventMonitor);
  EXPECT_FALSE(state->deltaChannel.lock());
  EXPECT_EQ(state->accumulatedDeltaX, 0);
  EXPECT_TRUE(appkit::mouseAndCursorAssociated());
  EXPECT_EQ(appkit::installedMonitorCount(), 0u);
  hosted->deltas.clear();
  // With the monitor removed, even motion of several whole points reaches nobody.
  feed({motion(5, 5)});
  EXPECT_TRUE(hosted->deltas.empty());
}

TEST_F(RelativeMouseTest, TheLatestWindowToSwitchOnGetsTheDeltas) {
  auto second = makeHostedWindow();
  enable(*hosted);
  enable(*second);
  EXPECT_EQ(appkit::installedMonitorCount(), 1u);
  // The second window takes over the running mode: there is still one monitor, and the pointer was
  // detached only once.
  EXPECT_EQ(appkit::simulatedMac().associationCalls, std::vector<bool>{false});
  feed({motion(1, 2)});
  EXPECT_TRUE(hosted->deltas.empty());
  EXPECT_EQ(second->deltas, std::vector<EncodableValue>{delta(1, 2)});
}

TEST_F(RelativeMouseTest, DissociationFailureLeavesTheModeOff) {
  // A result other than zero makes the first association call fail. The mode then stops before it
  // installs a monitor.
  appkit::simulatedMac().associationResults = {1004};
  EXPECT_EQ(call(*hosted, "enableNativeRelativeMouseMode").value, EncodableValue(false));
  EXPECT_FALSE(state->enabled);
  EXPECT_EQ(appkit::installedMonitorCount(), 0u);
  EXPECT_EQ(appkit::simulatedMac().logLines(),
            std::vector<std::string>{"[Kestrio] Failed to dissociate mouse from cursor position: 1004"});
}

TEST_F(RelativeMouseTest, MonitorFailureReassociatesAndLeavesTheModeOff) {
  appkit::simulatedMac().failMonitorInstall = true;
  EXPECT_EQ(call(*hosted, "enableNativeRelativeMouseMode").value, EncodableValue(false));
  EXPECT_FALSE(state->enabled);
  EXPECT_FALSE(state->deltaChannel.lock());
  EXPECT_TRUE(appkit::mouseAndCursorAssociated());
  // The pointer is detached before the monitor is installed, so when that fails, the detaching has
  // to be undone or the cursor would stay locked.
  EXPECT_EQ(appkit::simulatedMac().associationCalls, (std::vector<bool>{false, true}));
  EXPECT_EQ(appkit::simulatedMac().logLines(),
            std::vector<std::string>{"[Kestrio] Failed to create event monitor for relative mouse mode"});
}

TEST_F(RelativeMouseTest, ReassociationFailureIsRetriedOnceAfterFiftyMilliseconds) {
  enable(*hosted);
  // The first code answers the attempt made while switching off, the second answers the retry.
  appkit::simulatedMac().associationResults = {1001, 1002};
  call(*hosted, "disableNativeRelativeMouseMode");
  EXPECT_FALSE(state->enabled);
  EXPECT_EQ(appkit::simulatedMac().logLines(),
            std::vector<std::string>{"[Kestrio] Failed to re-associate mouse with cursor position: 1001, scheduling retry..."});
  ASSERT_TRUE(test_support::pumpUntil([] { return appkit::simulatedMac().logLines().size() == 2; }));
  EXPECT_EQ(appkit::simulatedMac().logLines()[1],
            "[Kestrio] Retry failed to re-associate mouse: 1002. Cursor may remain locked.");
  // Waits well past the 50 ms of the retry to show that no further attempt follows. The three
  // calls are the detaching, the failed re-association and its one retry.
  test_support::pumpFor(std::chrono::milliseconds(120));
  EXPECT_EQ(appkit::simulatedMac().associationCalls, (std::vector<bool>{false, true, true}));
}

TEST_F(RelativeMouseTest, TheRetryLeavesAModeSwitchedOnAgainLocked) {
  enable(*hosted);
  appkit::simulatedMac().associationResults = {1001};
  call(*hosted, "disableNativeRelativeMouseMode");
  // Switched on again while the retry is still pending. The retry has to notice this, or it would
  // attach the pointer under a running mode; the call list therefore has no second true.
  enable(*hosted);
  test_support::pumpFor(std::chrono::milliseconds(120));
  EXPECT_TRUE(state->enabled);
  EXPECT_FALSE(appkit::mouseAndCursorAssociated()) << "the pointer stays detached while the mode is on";
  EXPECT_EQ(appkit::simulatedMac().associationCalls, (std::vector<bool>{false, true, false}));
}

TEST_F(RelativeMouseTest, MotionBeyondAnyIntegerIsDropped) {
  enable(*hosted);
  // Neither value fits an integer, so nothing can be sent. The sum is set back to 0, as an
  // infinite sum would spoil all later motion; the 1.5 that follows is counted as usual and sends
  // 1.
  feed({motion(INFINITY, 0), motion(1e300, 0)});
  EXPECT_TRUE(hosted->deltas.empty());
  EXPECT_EQ(state->accumulatedDeltaX, 0);
  feed({motion(1.5, 0)});
  EXPECT_EQ(hosted->deltas, std::vector<EncodableValue>{delta(1, 0)});
}

TEST_F(RelativeMouseTest, ChannelOfAClosedWindowGetsNothing) {
  enable(*hosted);
  // The window that switched the mode on goes away without switching it off. The next event must
  // still come back out, and the loop must run on with no receiver for the delta.
  hosted.reset();
  auto out = appkit::dispatchLocalEvent(motion(3, 3));
  ASSERT_TRUE(out);
  test_support::pumpFor(std::chrono::milliseconds(20));
  hosted = makeHostedWindow();
}

}  // namespace
