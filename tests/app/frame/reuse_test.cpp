// A session window whose last tab or whose close button went is hidden and kept; the next session of its kind
// reuses it. A window that ends for good leaves the main window's registry at once.
#include <QTest>

#include "engine/plugins/screen_info.h"
#include "engine/plugins/window_control.h"
#include "frame_fixture.h"
#include "models/platform_model.h"
#include "utils/multi_window_manager.h"

namespace frame_test {
namespace {

using consts::WindowType;
using utils::SessionRequest;

class ReuseTest : public FrameTest {
 protected:
  // Closes a tab as the user does: hovering its chip, then its close button.
  void closeTabByButton(engine::Engine& window, const std::string& key) {
    desktop::TabChip* chip = frameIn(window)->strip()->chip(key);
    ASSERT_TRUE(chip) << key;
    hover(chip, true);
    ASSERT_TRUE(chip->closeButtonShown());
    click(chip->closeButton());
  }
  void waitHidden(int64_t id) {
    ASSERT_TRUE(Windows::waitFor([&] {
      const auto& inactive = manager().inactiveWindows;
      QWidget* w = windows->subWindow(id);
      return w && !w->isVisible() && std::find(inactive.begin(), inactive.end(), id) != inactive.end();
    })) << "window " << id << " was not hidden and marked inactive";
  }
  void waitShowing(int64_t id, const std::string& key) {
    ASSERT_TRUE(Windows::waitFor([&] {
      QWidget* w = windows->subWindow(id);
      auto controller = w ? controllerOf(sub(id)) : nullptr;
      if (!w || !w->isVisible() || !controller || controller->length() != 1) return false;
      const auto& active = manager().activeWindows;
      return controller->state.get().tabs.front().key == key &&
             std::find(active.begin(), active.end(), id) != active.end();
    })) << "window " << id << " does not show " << key;
  }
  void open(WindowType kind, const std::string& peer) {
    auto run = [](utils::KestrioMultiWindowManager* m, WindowType kind, std::string p) -> QCoro::Task<> {
      switch (kind) {
        case WindowType::FileTransfer: co_await m->newFileTransfer(p, SessionRequest{}); break;
        case WindowType::ViewCamera: co_await m->newViewCamera(p, SessionRequest{}); break;
        case WindowType::PortForward: co_await m->newPortForward(p, SessionRequest{}); break;
        case WindowType::Terminal: co_await m->newTerminal(p, SessionRequest{}); break;
        default: co_await m->newRemoteDesktop(p, SessionRequest{}); break;
      }
    };
    ASSERT_TRUE(windows_test::finish(run(&manager(), kind, peer)));
  }
};

TEST_F(ReuseTest, TheRemoteScreensLastTabClosedThenTheSameOrAnotherPeerOpensInTheKeptWindow) {
  windows->realRemoteScreen = true;
  windows_test::QtLogCapture log;
  openRemote("123456789");
  ASSERT_TRUE(windows->waitForSub(1));
  closeTabByButton(sub(1), "123456789");
  waitHidden(1);
  for (const std::string peer : {"987654321", "123456789"}) {
    openRemote(peer);
    waitShowing(1, peer);
    EXPECT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{1});
    controllerOf(sub(1))->closeBy(peer);  // the tab menu's "Close"
    waitHidden(1);
  }
  EXPECT_FALSE(log.text().contains("no window with that id")) << log.text().toStdString();
}

TEST_F(ReuseTest, EveryOtherSessionKindKeepsItsWindowForItsNextSession) {
  for (WindowType kind : {WindowType::FileTransfer, WindowType::ViewCamera, WindowType::PortForward}) {
    windows->sessionCalls.clear();
    open(kind, "111");
    const std::vector<int64_t> ids = manager().findWindowsByType(kind);
    ASSERT_EQ(ids.size(), 1u) << consts::windowTypeName(kind);
    const int64_t id = ids.front();
    ASSERT_TRUE(windows->waitForSub(id));
    closeTabByButton(sub(id), "111");
    waitHidden(id);
    open(kind, "222");
    waitShowing(id, "222");
    windows->subWindow(id)->close();  // the window's own close button
    waitHidden(id);
    open(kind, "111");
    waitShowing(id, "111");
    EXPECT_EQ(manager().findWindowsByType(kind), ids) << consts::windowTypeName(kind);
  }
}

TEST_F(ReuseTest, WithTabsOffEachHiddenRemoteWindowIsReusedInTurn) {
  setTabs(false);
  openRemote("111");
  openRemote("222");
  ASSERT_EQ(manager().remoteDesktopWindows, (std::vector<int64_t>{1, 2}));
  ASSERT_TRUE(windows->waitForSub(1));
  ASSERT_TRUE(windows->waitForSub(2));
  windows->subWindow(1)->close();
  waitHidden(1);
  closeTabByButton(sub(2), "222");
  waitHidden(2);
  openRemote("333");
  waitShowing(1, "333");
  openRemote("444");
  waitShowing(2, "444");
  EXPECT_EQ(manager().remoteDesktopWindows, (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(manager().inactiveWindows.empty());
  // A closed peer is shown by no window, so it opens again, in the next free window.
  closeTabByButton(sub(1), "333");
  waitHidden(1);
  openRemote("111");
  waitShowing(1, "111");
}

TEST_F(ReuseTest, AWindowEndedForGoodLeavesTheRegistryAndTheNextSessionGetsANewOne) {
  windows_test::QtLogCapture log;
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::window_control::setPreventClose(*windows->subWindow(1), false);
  windows->subWindow(1)->close();
  ASSERT_TRUE(Windows::waitFor([&] { return manager().remoteDesktopWindows.empty(); }));
  EXPECT_EQ(manager().activeWindows, std::vector<int64_t>{0});
  EXPECT_TRUE(manager().inactiveWindows.empty());
  openRemote("222");
  EXPECT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{2});
  ASSERT_TRUE(windows->waitForSub(2));
  EXPECT_FALSE(log.text().contains("no window with that id")) << log.text().toStdString();
}

TEST_F(ReuseTest, AWindowReusedForOtherPeersOpensWhereItWas) {
  windows->realRemoteScreen = true;
  setTabs(false);
  ASSERT_TRUE(windows_test::finish(models::platformFFI(windows->main())
                                       .ffiBind()
                                       .setLocalUiOption("wm_RemoteDesktop", windows_test::storedFrame(1000, 600, 100, 100))));
  openRemote("123456789");
  waitShowing(1, "123456789");
  // The new window takes the stored frame shifted by its id once its start-up has placed it.
  const QRect first(130, 130, 1000, 600);
  ASSERT_TRUE(Windows::waitFor([&] { return windows_test::frameOf(windows->subWindow(1)) == first; }));
  controllerOf(sub(1))->closeBy("123456789");
  waitHidden(1);
  for (const std::string peer : {"111", "222", "333", "444", "777000777"}) {
    SCOPED_TRACE(peer);
    openRemote(peer);
    waitShowing(1, peer);
    settle();
    EXPECT_EQ(windows_test::frameOf(windows->subWindow(1)), first);
    controllerOf(sub(1))->closeBy(peer);
    waitHidden(1);
  }
}

// The user left the window half off a 1366 x 768 screen; reused for a peer without a frame of its own, it comes
// back inside, as its old peer's frame would have brought it.
TEST_F(ReuseTest, AWindowLeftHalfOffTheScreenComesBackInsideForANewPeer) {
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 1366, 768, 0, 25, 1366, 743, 1.0}});
  setTabs(false);
  openRemote("111");
  waitShowing(1, "111");
  QWidget* window = windows->subWindow(1);
  ASSERT_EQ(window->size(), QSize(1300, 740));
  window->move(400, 300);
  window->close();  // its close button
  waitHidden(1);
  openRemote("222");
  waitShowing(1, "222");
  EXPECT_TRUE(Windows::waitFor([&] { return windows_test::frameOf(window) == QRect(66, 28, 1300, 740); }))
      << windows_test::frameOf(window).x() << "," << windows_test::frameOf(window).y();
}

TEST_F(ReuseTest, ANewWindowLargerThanTheScreenIsFittedIntoItCentred) {
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 1366, 768, 0, 0, 1366, 740, 1.0}});
  for (int i = 1; i <= 10; ++i) open(WindowType::Terminal, std::to_string(100 + i));
  ASSERT_EQ(manager().terminalWindows.size(), 10u);
  ASSERT_TRUE(windows->waitForSub(10));
  // Window 4 (1360 x 800) is too high only; window 10 (1480 x 920) is too wide and too high. A window is fitted
  // after it shows.
  Windows::waitFor([&] {
    return windows_test::frameOf(windows->subWindow(4)) == QRect(3, 0, 1360, 740) &&
           windows_test::frameOf(windows->subWindow(10)) == QRect(0, 0, 1366, 740);
  });
  EXPECT_EQ(windows_test::frameOf(windows->subWindow(4)), QRect(3, 0, 1360, 740));
  EXPECT_EQ(windows_test::frameOf(windows->subWindow(10)), QRect(0, 0, 1366, 740));
}

}  // namespace
}  // namespace frame_test
