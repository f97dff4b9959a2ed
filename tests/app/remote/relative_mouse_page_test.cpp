// Relative mouse mode in a remote window on the simulated peer, the launcher's host channel in process: the
// tab bar's hint, the toolbar giving way, and the pointer lock's centre kept where the window went.
#include <QLabel>
#include <QTest>

#include "appkit/window.h"
#include "common/common.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "desktop/pages/relative_mouse_mode_hint.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/plugins/multi_window_plugin.h"
#include "libkestrio/simulated_peer.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/relative_mouse_model.h"
#include "models/state_model.h"
#include "host_channel.h"
#include "relative_mouse_state.h"
#include "remote_window_fixture.h"

using namespace session_test;

namespace {

constexpr const char* kPeer = "123456789";

// Adds to the remote window what pointer locking needs: a host window behind the launcher's
// channel, the multi-window plug-in and a view with a real frame. input and relative are borrowed
// from the tab's session and are valid only while the page lives.
class RelativeMousePageTest : public RemoteWindowTest {
 protected:
  void SetUp() override {
    RemoteWindowTest::SetUp();
    // The channel and the plug-in are registered before the tab opens, so that calls made from the
    // page find their handlers.
    launcher::installHostChannel(controller().registrarForPlugin(launcher::kHostRegistrarName), &host);
    engine::registerPlugin<engine::MultiWindowPlugin>(controller().registrarForPlugin(engine::MultiWindowPlugin::kName));
    state_model::stateGlobal(window()).windowId = 0;
    QWidget* view = window().view();  // the window whose frame the lock centre lies in
    ASSERT_NE(view, nullptr);
    view->setGeometry(100, 50, 1000, 600);
    view->show();
    control::script("main_get_input_source", kestrio::standin::Answer{"Input source 2"});
    kestrio::standin::control::simulatePeer({.framesPerSecond = 30});
    open({{"windowId", 1}, {"id", kPeer}});
    remote = page->page(kPeer);
    ASSERT_NE(remote, nullptr);
    input = remote->ffi()->inputModel.get();
    relative = input->_relativeMouse.get();
  }
  void switchOn() {
    // Switching on is refused, with false, while the picture has no size yet. The request is
    // therefore repeated until it is accepted, and a second wait covers the mode itself becoming
    // active.
    ASSERT_TRUE(test_support::pumpUntil([&] { return input->setRelativeMouseMode(true); }, 5s))
        << "once the picture has a size";
    ASSERT_TRUE(test_support::pumpUntil([&] { return input->isRelativeMouseMode(); }));
  }
  void TearDown() override {
    // input is still null when SetUp stopped early. The mode is ended before the base deletes the
    // page, and the launcher's state is a shared object that would otherwise carry an active lock
    // into the next test.
    if (input) input->disposeRelativeMouseMode();
    launcher::RelativeMouseState::shared()->disable();
    RemoteWindowTest::TearDown();
  }
  // A member and not a local of SetUp, because the channel is given its address and can use it for
  // as long as the test runs.
  appkit::Window host{QRect(10, 10, 1000, 600)};
  desktop::RemotePage* remote = nullptr;
  models::InputModel* input = nullptr;
  models::RelativeMouseModel* relative = nullptr;
};

TEST_F(RelativeMousePageTest, TheToolbarGivesWayAndTheHintShowsForTheSelectedTabOnly) {
  desktop::RelativeMouseModeHint* hint = page->relativeMouseModeHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->shown());
  // Hidden, the hint takes no room in the tab bar, so its size is checked as well as its state.
  EXPECT_EQ(hint->size(), QSize(0, 0));
  EXPECT_NE(remote->toolbarSlot(), nullptr);

  switchOn();
  EXPECT_TRUE(hint->shown());
  EXPECT_TRUE(test_support::pumpUntil([&] { return remote->toolbarSlot() == nullptr; })) << "no toolbar";
  auto text = hint->findChild<QLabel*>("relativeMouseModeHintText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), common::translate(window(), "rel-mouse-exit-{Cmd+G}-tip"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return hint->isVisible() && hint->width() > 0; }));
  common::ActionIcon* newConnection = nullptr;
  // The add button is found by its type among the widgets around the hint; if there are several
  // such icons, the last one found is used.
  for (QWidget* child : hint->parentWidget()->findChildren<QWidget*>()) {
    if (auto icon = dynamic_cast<common::ActionIcon*>(child)) newConnection = icon;
  }
  ASSERT_NE(newConnection, nullptr);
  // QRect's right() is the last column inside the rectangle, so a hint ending at 199 and an icon
  // starting at 200 pass, while any overlap fails. The positions settle only after a layout pass,
  // hence the wait.
  EXPECT_TRUE(test_support::pumpUntil([&] { return hint->geometry().right() < newConnection->geometry().left(); }))
      << "before the add button";

  // Another tab, whose peer is not in relative mode, hides it; back on the first it shows again.
  add("987654321");
  ASSERT_NE(page->page("987654321"), nullptr);
  EXPECT_FALSE(hint->shown());
  page->tabController()->jumpToByKey(kPeer);
  EXPECT_TRUE(hint->shown());
  EXPECT_TRUE(input->setRelativeMouseMode(false));
  EXPECT_FALSE(hint->shown());
  // The fallback is true, so a missing entry fails the check: the peer's state has to be stored as
  // off.
  EXPECT_FALSE(state_model::stateGlobal(window()).relativeMouseModeState.get(kPeer).value_or(true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return remote->toolbarSlot() != nullptr; })) << "the toolbar is back";
  EXPECT_EQ(remote->toolbarSlot()->geometry(), remote->toolbarSlot()->parentWidget()->rect());
  EXPECT_TRUE(remote->toolbarSlot()->isVisible());
  bool holdsToolbar = false;
  for (QWidget* child : remote->toolbarSlot()->findChildren<QWidget*>()) {
    holdsToolbar = holdsToolbar || dynamic_cast<remote_toolbar::RemoteToolbar*>(child) != nullptr;
  }
  EXPECT_TRUE(holdsToolbar) << "the slot holds the session toolbar again";
}

TEST_F(RelativeMousePageTest, CommandGTypedIntoThePageLeavesTheModeAndReachesThePeerNoMore) {
  switchOn();
  remote_input::RawKeyFocusScope* scope = remote->keyScope();
  ASSERT_NE(scope, nullptr);
  // Calls recorded while switching on are dropped, so that the list compared at the end holds only
  // this key sequence.
  control::reset();
  state_model::stateGlobal(window()).inputSource = "Input source 2";  // the one that sends keys
  QTest::keyPress(scope, Qt::Key_G, Qt::MetaModifier);  // Command goes down first
  // Checked between press and release, which shows that the press of G alone ends the mode.
  EXPECT_FALSE(input->isRelativeMouseMode());
  QTest::keyRelease(scope, Qt::Key_G, Qt::MetaModifier);  // and comes up last
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_handle_ui_key_event").size() >= 3; }));
  std::vector<std::pair<int, bool>> keys;  // usage and down of each key sent
  for (const nlohmann::json& key : argsOf("session_handle_ui_key_event")) keys.emplace_back(key[2], key[4]);
  // The numbers are USB HID usages: 0xE3 is the left Command key and 0x0A is G.
  EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{{0xE3, true}, {0x0A, false}, {0xE3, false}}))
      << "Command down, then only the releases: the G that left the mode is not sent";
}

TEST_F(RelativeMousePageTest, WindowChangesRecentreTheLockOnce100MillisecondsAfterTheLast) {
  switchOn();
  // Switching on (and the window's focus) computes a centre on its own, late under load; let it land first.
  test_support::pumpUntil([&] { return relative->pointerLockCenterScreen.has_value(); }, 1s);
  // From here on the timers move only when the test advances them. The clock is put in place after
  // the wait above, which needs real time to pass.
  engine::ManualClock clock;
  // Emptying the centre makes a later value proof of a new computation.
  relative->pointerLockCenterScreen.reset();
  remote->onWindowMove();
  clock.advance(60ms);
  remote->onWindowResize();
  clock.advance(60ms);
  remote->onWindowMaximize();
  clock.advance(60ms);
  remote->onWindowRestore();
  // The changes fall at 0, 60, 120 and 180 ms, and each starts the 100 ms again, so the centre is
  // due at 280. This step reaches 279, and the single millisecond further down completes it.
  // Without the restart it would have been there at 100.
  clock.advance(99ms);
  test_support::pumpFor(30ms);
  EXPECT_FALSE(relative->pointerLockCenterScreen.has_value()) << "not before 100 ms after the last change";
  clock.advance(1ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return relative->pointerLockCenterScreen.has_value(); }));

  // Off, the window's changes schedule nothing; a change just before switching off comes to nothing.
  remote->onWindowMove();
  // The move just before has already started its 100 ms, so this also covers a wait that is
  // pending when the mode ends.
  EXPECT_TRUE(input->setRelativeMouseMode(false));
  remote->onWindowResize();
  // Twice the delay, enough for either change to have come due if it were still scheduled.
  clock.advance(200ms);
  test_support::pumpFor(30ms);
  // The centre computed above was not cleared by the test, so its absence also shows that
  // switching off drops it.
  EXPECT_FALSE(relative->pointerLockCenterScreen.has_value());
}

}  // namespace
