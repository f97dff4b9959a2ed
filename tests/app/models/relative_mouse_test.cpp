// Relative mouse mode from the input model to the stand-in core, with the launcher's host channel in process.
#include "appkit/events.h"
#include "appkit/simulated_mac.h"
#include "appkit/window.h"
#include "engine/plugins/multi_window_plugin.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/key_event.h"
#include "models/peer_info.h"
#include "models/pointer_event.h"
#include "models/relative_mouse_model.h"
#include "models/state_model.h"
#include "utils/window_manager.h"
#include "host_channel.h"
#include "relative_mouse_state.h"
#include "session_events_fixture.h"

namespace session_test {
namespace {

using kestrio::standin::Answer;
using nlohmann::json;

// The input model, the launcher's host channel and the simulated Mac share this process, so a test
// can follow one request from setRelativeMouseMode to the lock and on to the messages the core
// records. input and relative are bare pointers into session and are valid only while it lives.
class RelativeMouseTest : public SessionEventsTest {
 protected:
  // The simulated Mac and RelativeMouseState::shared() are reached through global accessors, so
  // their state is put back here and in TearDown. A refusal still scripted or a pointer still held
  // would otherwise reach the next test.
  void SetUp() override {
    SessionEventsTest::SetUp();
    control::script("main_get_input_source", Answer{"Input source 2"});
    appkit::simulatedMac().mouseAndCursorAssociated = true;
    appkit::simulatedMac().associationResults.clear();
    host = std::make_unique<appkit::Window>(QRect(10, 10, 800, 600));
    launcher::installHostChannel(controller().registrarForPlugin(launcher::kHostRegistrarName), host.get());
    session = startedSession();
    input = session->inputModel.get();
    relative = input->_relativeMouse.get();
    session->ffiModel->pi->platform = "Mac OS";
    session->ffiModel->pi->version = "1.4.6";
    input->updateImageWidgetSize(QSizeF(800, 600));
  }
  // host goes last because installHostChannel was given only a bare pointer to it. input and
  // relative must not be used once the session is reset.
  void TearDown() override {
    session.reset();
    launcher::RelativeMouseState::shared()->disable();
    SessionEventsTest::TearDown();
    host.reset();
  }
  std::vector<json> mice() {
    std::vector<json> out;
    for (const json& args : argsOf("session_send_mouse")) out.push_back(json::parse(args[1].get<std::string>()));
    return out;
  }
  // Returns as soon as the record holds count messages, so it does not by itself rule out a later
  // one; tests that expect a single marker pump for some time first.
  void waitForMice(size_t count) {
    EXPECT_TRUE(test_support::pumpUntil([&] { return mice().size() >= count; })) << "only " << mice().size();
  }
  // The mode on through the launcher, and the core's record cleared.
  void switchOn() {
    // The call only starts the request, so the switch is awaited. The enable marker must be in the
    // record before the reset, or it would turn up among the test's own messages. A failed ASSERT
    // leaves this helper but not the calling test.
    ASSERT_TRUE(input->setRelativeMouseMode(true));
    ASSERT_TRUE(test_support::pumpUntil([&] { return input->isRelativeMouseMode(); }));
    waitForMice(1);
    control::reset();
    control::script("main_get_input_source", Answer{"Input source 2"});
  }
  // The mode on without the launcher's hold: pointer moves over the image drive it.
  void switchOnWithoutNativeHold() {
    // Setting the value directly asks nothing of the launcher. The local centre is the middle of
    // the 800 x 600 image, and the screen centre is 10 further on both axes, so a check can tell
    // which of the two was used.
    input->relativeMouseMode->set(true);
    relative->pointerLockCenterLocal = QPointF(400, 300);
    relative->pointerLockCenterScreen = QPointF(410, 310);
  }
  static const json kEnableMarker;
  std::unique_ptr<appkit::Window> host;
  std::shared_ptr<models::FFI> session;
  models::InputModel* input = nullptr;
  models::RelativeMouseModel* relative = nullptr;
};

const json RelativeMouseTest::kEnableMarker = {
    {"relative_mouse_mode", "1"}, {"type", "move_relative"}, {"x", "0"}, {"y", "0"}};

TEST_F(RelativeMouseTest, PeersThatCannotFollowAndAMissingImageAreRefused) {
  struct Case {
    std::string platform;
    std::string version;
  };
  // Each case breaks one condition: a platform that is not accepted, an empty version, and 1.4.4,
  // one step below the 1.4.5 accepted for Windows further down.
  for (const Case& c : std::vector<Case>{{"Linux", "1.4.6"}, {"Mac OS", ""}, {"Windows", "1.4.4"}}) {
    session->ffiModel->pi->platform = c.platform;
    session->ffiModel->pi->version = c.version;
    EXPECT_FALSE(input->setRelativeMouseMode(true)) << c.platform << " " << c.version;
    EXPECT_TRUE(shows(qtr("rel-mouse-not-supported-peer-tip"))) << c.platform << " " << c.version;
  }
  session->ffiModel->pi->platform = "Windows";
  session->ffiModel->pi->version = "1.4.5";
  EXPECT_TRUE(input->isRelativeMouseModeSupported());
  // A supported peer is not enough: without an image size the refusal comes with a different tip.
  // The size is given back before the permission is taken, so that only the permission can cause
  // the last refusal.
  relative->imageWidgetSize.reset();
  EXPECT_FALSE(input->setRelativeMouseMode(true));
  EXPECT_TRUE(shows(qtr("rel-mouse-not-ready-tip")));
  input->updateImageWidgetSize(QSizeF(800, 600));
  session->ffiModel->setPermissions({{"keyboard", false}});
  EXPECT_FALSE(input->setRelativeMouseMode(true)) << "no keyboard permission";
  test_support::pumpFor(20ms);
  EXPECT_FALSE(input->isRelativeMouseMode());
}

TEST_F(RelativeMouseTest, TheModeTurnsOnOnlyOnceTheLauncherLocksThePointer) {
  // True means that the request has started; the mode itself follows the launcher's answer, which
  // arrives only while the event loop runs.
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  EXPECT_FALSE(input->isRelativeMouseMode()) << "not before the launcher's answer";
  ASSERT_TRUE(test_support::pumpUntil([&] { return input->isRelativeMouseMode(); }));
  EXPECT_FALSE(appkit::simulatedMac().mouseAndCursorAssociated) << "the launcher detached the mouse";
  EXPECT_TRUE(relative->isNativeHolder());
  waitForMice(1);
  EXPECT_EQ(mice(), std::vector<json>{kEnableMarker});
  EXPECT_TRUE(shows(qtr("rel-mouse-exit-{Cmd+G}-tip")));

  // The launcher's raw motion goes to the peer as it comes, with the held modifiers.
  control::reset();
  input->alt = true;
  appkit::dispatchLocalEvent({appkit::EventType::mouseMoved, 3, -2});
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"type", "move_relative"}, {"x", "3"}, {"y", "-2"}, {"alt", "true"}}}));
  // Pointer moves over the image are swallowed while the launcher holds the mode.
  EXPECT_TRUE(relative->handleRelativeMouseMove(QPointF(10, 10)));
}

TEST_F(RelativeMouseTest, ARefusedLockLeavesTheModeOffAndOfTwoQuickRequestsOnlyTheSecondTurnsItOn) {
  // The system refuses to detach the mouse, after the mode was on and off once.
  switchOn();
  EXPECT_TRUE(input->setRelativeMouseMode(false));
  ASSERT_TRUE(test_support::pumpUntil([] { return appkit::simulatedMac().mouseAndCursorAssociated; }));
  control::reset();
  appkit::simulatedMac().associationResults = {1001};
  EXPECT_TRUE(input->setRelativeMouseMode(true)) << "the request starts";
  test_support::pumpFor(50ms);
  EXPECT_FALSE(input->isRelativeMouseMode());
  EXPECT_FALSE(relative->isNativeHolder());
  EXPECT_FALSE(launcher::RelativeMouseState::shared()->enabled);
  EXPECT_TRUE(appkit::simulatedMac().mouseAndCursorAssociated) << "the pointer stays free";
  EXPECT_TRUE(mice().empty());

  // Two requests before the launcher answers: the first's answer is superseded, the second's turns it on.
  appkit::simulatedMac().associationResults = {1001};
  // One refusal is scripted for two requests, so the first lock fails and the second succeeds. The
  // late false answer must not undo the second request: the model has to end as holder with the
  // mouse detached.
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return input->isRelativeMouseMode(); }));
  test_support::pumpFor(50ms);
  EXPECT_TRUE(relative->isNativeHolder());
  EXPECT_FALSE(appkit::simulatedMac().mouseAndCursorAssociated);
  waitForMice(1);
  EXPECT_EQ(mice(), std::vector<json>{kEnableMarker}) << "one marker";

  // Both answered true: still one marker, and the mode on.
  EXPECT_TRUE(input->setRelativeMouseMode(false));
  ASSERT_TRUE(test_support::pumpUntil([] { return appkit::simulatedMac().mouseAndCursorAssociated; }));
  control::reset();
  // Here both locks succeed, and acting on both answers would send the marker twice. The 50 ms of
  // pumping give a second marker time to show before the exact comparison.
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return input->isRelativeMouseMode(); }));
  test_support::pumpFor(50ms);
  waitForMice(1);
  EXPECT_EQ(mice(), std::vector<json>{kEnableMarker}) << "one marker";
}

TEST_F(RelativeMouseTest, ASessionClosedWhileTheLauncherLocksReleasesThePointer) {
  EXPECT_TRUE(input->setRelativeMouseMode(true));
  // Disposal falls between the request and its answer, so the launcher can take the pointer for a
  // model that no longer wants it. The peer is still sent the off marker, although the exact list
  // shows that no enable marker went out before.
  input->disposeRelativeMouseMode();
  test_support::pumpFor(50ms);
  EXPECT_FALSE(input->isRelativeMouseMode()) << "disposed: the late answer turns nothing on";
  EXPECT_FALSE(launcher::RelativeMouseState::shared()->enabled);
  EXPECT_TRUE(test_support::pumpUntil([] { return appkit::simulatedMac().mouseAndCursorAssociated; }));
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}}}));

  // The model itself gone before the answer.
  std::shared_ptr<models::FFI> other = startedSession();
  other->ffiModel->pi->platform = "Mac OS";
  other->ffiModel->pi->version = "1.4.6";
  other->inputModel->updateImageWidgetSize(QSizeF(800, 600));
  EXPECT_TRUE(other->inputModel->setRelativeMouseMode(true));
  other.reset();
  test_support::pumpFor(50ms);
  EXPECT_FALSE(launcher::RelativeMouseState::shared()->enabled);
  EXPECT_TRUE(test_support::pumpUntil([] { return appkit::simulatedMac().mouseAndCursorAssociated; }));
}

TEST_F(RelativeMouseTest, CommandGLeavesTheModeAndOtherGsReachThePeer) {
  switchOn();
  // In these codes the HID usage page lies above the low 16 bits and the key's usage within them:
  // on keyboard page 7, 0xE3 is the left GUI key and 0x0A is G. The core is given the usage alone,
  // so the checks below compare key[2] with 0x0A.
  models::KeyEvent command{.kind = models::KeyEventKind::down, .usbHid = 0x0700E3,
                           .logicalKey = models::logical_key::metaLeft};
  models::KeyEvent g{.kind = models::KeyEventKind::down, .usbHid = 0x07000A, .logicalKey = 'g', .character = "g"};
  // The Command press has to be handled first, as it sets the held flag that makes the next G the
  // shortcut. The flag is still set on leaving, so the off marker carries command.
  input->handleKeyEvent(command);
  input->handleKeyEvent(g);
  EXPECT_FALSE(input->isRelativeMouseMode());
  EXPECT_FALSE(relative->isNativeHolder());
  ASSERT_TRUE(test_support::pumpUntil([&] { return appkit::simulatedMac().mouseAndCursorAssociated; }))
      << "the launcher gives the mouse back";
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}, {"command", "true"}}}));
  for (const json& key : argsOf("session_handle_ui_key_event")) EXPECT_NE(key[2], 0x0A) << "no G sent";

  // Control+G is an ordinary key.
  input->command = false;
  switchOn();
  input->ctrl = true;
  input->handleKeyEvent(g);
  EXPECT_TRUE(input->isRelativeMouseMode());
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_handle_ui_key_event").empty(); }));
  EXPECT_EQ(argsOf("session_handle_ui_key_event").back()[2], 0x0A);
}

TEST_F(RelativeMouseTest, ThePeersRequestReleasesEveryModifierThenLeaves) {
  const std::string id = uuidText(session->sessionId);
  input->exitRelativeMouseModeWithKeyRelease();
  test_support::pumpFor(20ms);
  EXPECT_TRUE(argsOf("session_input_key").empty()) << "nothing while off";
  switchOn();
  // Shift is held so that the release has something to clear. The off marker below has no shift
  // entry, so the flags are cleared before it is built.
  input->shift = true;
  input->exitRelativeMouseModeWithKeyRelease();
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_input_key").size() >= 8; }));
  std::vector<json> expected;
  for (const char* name : {"Control_L", "Control_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R", "Meta_L", "Meta_R"})
    expected.push_back({id, name, false, false, false, false, false, false});
  EXPECT_EQ(argsOf("session_input_key"), expected);
  EXPECT_FALSE(input->shift);
  EXPECT_FALSE(input->isRelativeMouseMode());
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}}}));
}

TEST_F(RelativeMouseTest, PointerMovesBecomeWholeStepsEvery16Milliseconds) {
  engine::ManualClock clock;
  switchOnWithoutNativeHold();
  input->pointerInsideImage = true;
  QPointF at(400, 300);
  relative->handleRelativeMouseMove(at);  // the first only sets the position
  // Ten moves of (1.5, -1) add up to (15, -10). The halves are carried from one move to the next,
  // so x advances by 1 and 2 in turn and nothing is lost to rounding.
  for (int i = 0; i < 10; ++i) relative->handleRelativeMouseMove(at += QPointF(1.5, -1));
  EXPECT_TRUE(mice().empty()) << "nothing before the flush";
  clock.advance(16ms);
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"type", "move_relative"}, {"x", "15"}, {"y", "-10"}}}));
  EXPECT_TRUE(argsOf("main_set_cursor_position").empty()) << "far from the edges";

  // Fractions wait for later moves.
  control::reset();
  // 0.4 and 0.8 hold no whole step; the third call reaches 1.2, so 1 becomes pending and 0.2 stays
  // in the accumulator.
  relative->sendRelativeMouseMove(0.4, 0);
  relative->sendRelativeMouseMove(0.4, 0);
  EXPECT_EQ(relative->pendingDx, 0);
  relative->sendRelativeMouseMove(0.4, 0);
  EXPECT_EQ(relative->pendingDx, 1);
  EXPECT_NEAR(relative->accumulator.x, 0.2, 1e-9);
  clock.advance(16ms);
  waitForMice(1);

  // A huge jump leaves at most 10000 a flush; the rest follows later.
  control::reset();
  relative->sendRelativeMouseMove(25000, 0);
  clock.advance(16ms);
  waitForMice(1);
  EXPECT_EQ(mice().front()["x"], "10000");
  EXPECT_NEAR(relative->accumulator.x, 15000.2, 1e-6);

  // A move of zero and two buttons at once send nothing.
  control::reset();
  relative->handleRelativeMouseMove(at);
  EXPECT_TRUE(relative->handleRelativeMouseMove(at));
  // The mask 3 has two bits set and is dropped, while 2 alone goes out as right. The two moves
  // above repeat the last handled position, so their delta is zero.
  run(relative->sendRelativeMouseButton({{"type", "mousedown"}, {"buttons", 3}}));
  run(relative->sendRelativeMouseButton({{"type", "mousedown"}, {"buttons", 2}}));
  clock.advance(16ms);
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"type", "down"}, {"buttons", "right"}}}));
}

TEST_F(RelativeMouseTest, NearAnEdgeThePointerIsRecentredAndItsEchoSkipped) {
  engine::ManualClock clock;
  switchOnWithoutNativeHold();
  control::script("main_set_cursor_position", Answer{true});
  relative->handleRelativeMouseMove(QPointF(400, 300));
  // The cursor is sent back to the centre in screen coordinates, (410, 310), and not to the local
  // (400, 300).
  relative->handleRelativeMouseMove(QPointF(30, 300));  // within 60 of the left edge of 800 x 600
  clock.advance(16ms);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("main_set_cursor_position").empty(); }));
  EXPECT_EQ(argsOf("main_set_cursor_position").front(), (json{410, 310}));
  EXPECT_TRUE(relative->skipNextMove);
  control::reset();
  // From x 30 to 400 this would count as +370. skipNextMove swallows the step, but the position is
  // still taken over, so the next move is 402 - 400 = 2.
  relative->handleRelativeMouseMove(QPointF(400, 300));  // the echo of the re-centre
  relative->handleRelativeMouseMove(QPointF(402, 300));
  clock.advance(16ms);
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"type", "move_relative"}, {"x", "2"}, {"y", "0"}}}));

  // The values fit a tenth of the shorter side held between 20 and 100: 600 gives 60, 100 would
  // give 10 and is raised to 20, 2000 would give 200 and is cut to 100.
  EXPECT_DOUBLE_EQ(models::RelativeMouseModel::_calculateEdgeThreshold({800, 600}), 60);
  EXPECT_DOUBLE_EQ(models::RelativeMouseModel::_calculateEdgeThreshold({150, 100}), 20);
  EXPECT_DOUBLE_EQ(models::RelativeMouseModel::_calculateEdgeThreshold({3000, 2000}), 100);
}

TEST_F(RelativeMouseTest, ThreeRefusedRecentresSwitchTheModeOffAfterAbout200Milliseconds) {
  engine::ManualClock clock;
  switchOnWithoutNativeHold();
  control::script("main_set_cursor_position", Answer{false});
  relative->handleRelativeMouseMove(QPointF(400, 300));
  // x 790 is 10 from the right edge. The refused re-centre is tried again after 100 ms and once
  // more after another 100; the third refusal ends the mode, 216 ms into this clock.
  relative->handleRelativeMouseMove(QPointF(790, 300));
  clock.advance(16ms);
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("main_set_cursor_position").size() == 1; }));
  clock.advance(100ms);
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("main_set_cursor_position").size() == 2; }));
  EXPECT_TRUE(input->isRelativeMouseMode());
  clock.advance(100ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !input->isRelativeMouseMode(); }));
  EXPECT_EQ(argsOf("main_set_cursor_position").size(), 3u);
  EXPECT_TRUE(shows(qtr("rel-mouse-lock-failed-tip")));
}

TEST_F(RelativeMouseTest, TheLockCentreLiesInTheWindowFrameAndAFrameThatCannotBeReadEndsTheMode) {
  QWidget* view = window().view();
  ASSERT_NE(view, nullptr);
  view->setGeometry(100, 50, 800, 600);
  view->show();
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->isVisible(); }));
  engine::registerPlugin<engine::MultiWindowPlugin>(controller().registrarForPlugin(engine::MultiWindowPlugin::kName));
  state_model::stateGlobal(window()).windowId = 0;
  switchOnWithoutNativeHold();
  relative->pointerLockCenterScreen.reset();
  // The image's top-left corner 30 pixels below the window's, as a pointer event over it tells.
  models::PointerEvent over;
  over.position = QPointF(60, 70);
  // Global minus local position gives the corner: (60 - 60, 70 - 40) = (0, 30).
  over.localPosition = QPointF(60, 40);
  relative->updatePointerRegionTopLeftGlobal(over);
  run(relative->updatePointerLockCenter());
  ASSERT_TRUE(relative->pointerLockCenterScreen.has_value());
  // The manager lives in the task's frame while it asks.
  std::optional<std::optional<QRectF>> reported = test_support::runTask(
      [](engine::Engine& w) -> QCoro::Task<std::optional<QRectF>> {
        utils::WindowManager manager(w, 0);
        std::optional<QRectF> frame = co_await manager.getFrame();
        co_return frame;
      }(window()),
      3s);
  ASSERT_TRUE(reported && reported->has_value());
  const QRectF frame = **reported;
  EXPECT_EQ(*relative->pointerLockCenterLocal, QPointF(400, 300));
  // The frame can be taller than the view, and the difference counts as space above the content.
  // With a frame 28 taller, y is frame.top() + 28 + 30 + 300.
  EXPECT_EQ(*relative->pointerLockCenterScreen,
            QPointF(frame.left() + 400, frame.top() + (frame.height() - view->height()) + 30 + 300));
  EXPECT_TRUE(input->isRelativeMouseMode());

  // A hidden window has no frame: the mode ends.
  view->hide();
  run(relative->updatePointerLockCenter());
  EXPECT_FALSE(input->isRelativeMouseMode());
  EXPECT_FALSE(relative->pointerLockCenterScreen.has_value());
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}}}));
}

TEST_F(RelativeMouseTest, FocusWithoutAnImageSizeAndDisposalEndTheMode) {
  switchOnWithoutNativeHold();
  relative->imageWidgetSize.reset();
  input->onWindowFocus();
  EXPECT_FALSE(input->isRelativeMouseMode());
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}}}));

  control::reset();
  input->updateImageWidgetSize(QSizeF(800, 600));
  switchOn();
  bool ended = false;
  input->onRelativeMouseModeDisabled = [&] { ended = true; };
  input->disposeRelativeMouseMode();
  // The second disposal must find nothing left to do: the peer is told once, and the state kept
  // for "123" has no value afterwards.
  input->disposeRelativeMouseMode();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(input->isRelativeMouseMode());
  test_support::pumpFor(30ms);
  waitForMice(1);
  EXPECT_EQ(mice(), (std::vector<json>{{{"relative_mouse_mode", "0"}}})) << "the marker once";
  EXPECT_FALSE(state_model::stateGlobal(window()).relativeMouseModeState.get("123").has_value());
}

}  // namespace
}  // namespace session_test
