// Relative mouse mode in a remote window on the simulated peer: the page keeps the pointer lock's centre
// where the window went.
#include "appkit/window.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/plugins/multi_window_plugin.h"
#include "host_channel.h"
#include "libkestrio/simulated_peer.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/relative_mouse_model.h"
#include "models/state_model.h"
#include "relative_mouse_state.h"
#include "remote_window_fixture.h"

using namespace session_test;

namespace {

class RelativeMousePageTest : public RemoteWindowTest {
 protected:
  void SetUp() override {
    RemoteWindowTest::SetUp();
    launcher::installHostChannel(controller().registrarForPlugin(launcher::kHostRegistrarName), &host);
    engine::registerPlugin<engine::MultiWindowPlugin>(controller().registrarForPlugin(engine::MultiWindowPlugin::kName));
    state_model::stateGlobal(window()).windowId = 0;
    QWidget* view = window().view();  // the window whose frame the lock centre lies in
    ASSERT_NE(view, nullptr);
    view->setGeometry(100, 50, 1000, 600);
    view->show();
    kestrio::standin::control::simulatePeer({.framesPerSecond = 30});
    open({{"windowId", 1}, {"id", "123456789"}});
    remote = page->page("123456789");
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->ffi()->inputModel->setRelativeMouseMode(true); }, 5s))
        << "once the picture has a size";
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->ffi()->inputModel->isRelativeMouseMode(); }));
    relative = remote->ffi()->inputModel->_relativeMouse.get();
  }
  void TearDown() override {
    remote->ffi()->inputModel->disposeRelativeMouseMode();
    launcher::RelativeMouseState::shared()->disable();
    RemoteWindowTest::TearDown();
  }
  appkit::Window host{QRect(10, 10, 1000, 600)};
  desktop::RemotePage* remote = nullptr;
  models::RelativeMouseModel* relative = nullptr;
};

TEST_F(RelativeMousePageTest, WindowChangesRecentreTheLockOnce100MillisecondsAfterTheLast) {
  engine::ManualClock clock;
  relative->pointerLockCenterScreen.reset();
  remote->onWindowMove();
  clock.advance(60ms);
  remote->onWindowResize();
  clock.advance(60ms);
  remote->onWindowMaximize();
  clock.advance(60ms);
  remote->onWindowRestore();
  clock.advance(99ms);
  test_support::pumpFor(30ms);
  EXPECT_FALSE(relative->pointerLockCenterScreen.has_value()) << "not before 100 ms after the last change";
  clock.advance(1ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return relative->pointerLockCenterScreen.has_value(); }));

  // Off, the window's changes schedule nothing; a change just before switching off comes to nothing.
  remote->onWindowMove();
  EXPECT_TRUE(remote->ffi()->inputModel->setRelativeMouseMode(false));
  remote->onWindowResize();
  clock.advance(200ms);
  test_support::pumpFor(30ms);
  EXPECT_FALSE(relative->pointerLockCenterScreen.has_value());
}

}  // namespace
