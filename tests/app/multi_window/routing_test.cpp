// Where a new session goes: tabs of an existing window, a hidden window kept for reuse, or a new window.
#include "windows_fixture.h"

#include <QScreen>

#include "engine/manual_clock.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/multi_window_manager.h"

namespace windows_test {
namespace {

using consts::WindowType;
using utils::SessionRequest;

class RoutingTest : public MainWindowTest {
 protected:
  // Runs a registry call that returns a result and drops the result; finish() takes only tasks
  // without one.
  void run(QCoro::Task<utils::MultiWindowCallResult> task) {
    ASSERT_TRUE(test_support::runTask(std::move(task), &Windows::waitFor));
  }
};

TEST_F(RoutingTest, FirstSessionOpensAWindowOf1300By740CentredAndShown) {
  openRemote("111");
  ASSERT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{1});
  EXPECT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1}));
  QWidget* window = windows->subWindow(1);
  ASSERT_TRUE(window);
  ASSERT_TRUE(Windows::waitFor([&] { return window->isVisible(); }));
  EXPECT_EQ(window->size(), QSize(1300, 740));
  QRect screen = window->screen()->availableGeometry();
  // Centred before it is shown; the frame it gets then may move its centre by a few pixels.
  EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    EXPECT_EQ(windows->subParams(1)["id"], "111");
}

// Tabs are on here because SetUp clears the option and an empty value counts as on. With a single
// window there is nothing to choose, so its one recorded call is the new tab, with no
// active_session before it.
TEST_F(RoutingTest, TabsOnWithOneWindowAddTheSessionWithoutAsking) {
  openRemote("111");
  openRemote("222");
  EXPECT_EQ(manager().remoteDesktopWindows.size(), 1u);
  ASSERT_EQ(windows->methodsTo(1).size(), 1u);
  // Searching backwards from position 0 matches only at the start, so this compares the beginning
  // of the call and leaves the remaining fields open.
  EXPECT_EQ(windows->methodsTo(1)[0].rfind("new_remote_desktop {\"type\":1,\"id\":\"222\"", 0), 0u);
}

TEST_F(RoutingTest, WithTwoWindowsEachIsAskedFirst) {
  // Tabs are off just long enough to get two windows. The calls are then cleared and tabs turned
  // on, so that what follows shows only how peer 333 is placed.
  setTabs(false);
  openRemote("111");
  openRemote("222");
  ASSERT_EQ(manager().remoteDesktopWindows, (std::vector<int64_t>{1, 2}));
  windows->sessionCalls.clear();
  setTabs(true);
  openRemote("333");
  // Neither window shows 333, so both are asked, and the new tab then goes to the first window.
  EXPECT_EQ(windows->methodsTo(1)[0], "active_session 333");
  EXPECT_EQ(windows->methodsTo(2), std::vector<std::string>{"active_session 333"});
  ASSERT_EQ(windows->methodsTo(1).size(), 2u);
  EXPECT_EQ(windows->methodsTo(1)[1].rfind("new_remote_desktop", 0), 0u);
  // A peer already shown ends the request in its window.
  windows->sessionCalls.clear();
  openRemote("222");
  // Window 2 already shows 222 and says so, and no new_remote_desktop follows in either window.
  EXPECT_EQ(windows->methodsTo(1), std::vector<std::string>{"active_session 222"});
  EXPECT_EQ(windows->methodsTo(2), std::vector<std::string>{"active_session 222"});
  EXPECT_EQ(manager().remoteDesktopWindows.size(), 2u);
}

TEST_F(RoutingTest, TabsOffReuseTheHiddenWindowWithItsPeerFrameWithoutShowingIt) {
  setTabs(false);
  openRemote("111");
  QWidget* window = windows->subWindow(1);
  // Closing too early would miss the App's hold on the close button, which is what turns the close
  // into hiding.
  ASSERT_TRUE(windows->waitForSub(1));
  window->close();  // the close button hides it and tells the main window
  ASSERT_TRUE(Windows::waitFor([&] { return manager().inactiveWindows == std::vector<int64_t>{1}; }));
  EXPECT_FALSE(window->isVisible());
  windows->sessionCalls.clear();  // the close saved the window's frame for its peers
  // Stored as width, height, left, top, while QRect takes left and top first: 900, 500, 200, 150
  // must come back as QRect(200, 150, 900, 500).
  models::platformFFI(windows->main()).ffiBind().mainSetPeerUiOptionSync("222", "wm_RemoteDesktop",
                                                                         storedFrame(900, 500, 200, 150));
  // The page now only records and answers with an empty value, so the window's frame and
  // visibility below come from the routing and not from the page.
  windows->sessionsAnswer = false;
  openRemote("222");
  EXPECT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{1});
  EXPECT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1}));
  EXPECT_TRUE(manager().inactiveWindows.empty());
  ASSERT_EQ(windows->methodsTo(1).size(), 2u);
  EXPECT_EQ(windows->methodsTo(1)[0], "active_session 222");
  EXPECT_EQ(windows->methodsTo(1)[1].rfind("new_remote_desktop {\"type\":1,\"id\":\"222\"", 0), 0u);
  EXPECT_EQ(frameOf(window), QRect(200, 150, 900, 500));
  EXPECT_FALSE(window->isVisible()) << "a remote window shows itself";
}

// The hidden window is one for file transfers, so a remote-desktop request must pass it over. The
// new window is 20 larger each way than the 1300 by 740 of a first session.
TEST_F(RoutingTest, TabsOffWithoutAHiddenWindowOfTheKindOpenANewOne) {
  setTabs(false);
  run(manager().newFileTransfer("111", SessionRequest{}));
  ASSERT_TRUE(windows->waitForSub(1));
  windows->subWindow(1)->close();
  ASSERT_TRUE(Windows::waitFor([&] { return manager().inactiveWindows == std::vector<int64_t>{1}; }));
  openRemote("222");
  EXPECT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{2});
  EXPECT_EQ(windows->subWindow(2)->size(), QSize(1320, 760));
}

// Terminals open a second window although tabs are on. For peer "a" window 2 is asked first and
// then window 1, which has it, so no window is added; nobody has "c", so window 3 opens.
TEST_F(RoutingTest, TerminalsAreAskedNewestFirstElseANewWindowOpens) {
  run(manager().newTerminal("a", SessionRequest{}));
  run(manager().newTerminal("b", SessionRequest{}));
  ASSERT_EQ(manager().terminalWindows, (std::vector<int64_t>{1, 2}));
  windows->sessionCalls.clear();
  run(manager().newTerminal("a", SessionRequest{}));
  // Read from sessionCalls directly, because methodsTo() splits the calls by window and loses the
  // order between windows.
  ASSERT_EQ(windows->sessionCalls.size(), 2u);
  EXPECT_EQ(windows->sessionCalls[0].windowId, 2);
  EXPECT_EQ(windows->sessionCalls[1].windowId, 1);
  EXPECT_EQ(manager().terminalWindows.size(), 2u);
  run(manager().newTerminal("c", SessionRequest{}));
  EXPECT_EQ(manager().terminalWindows, (std::vector<int64_t>{1, 2, 3}));
  // Comparing with null holds for a key that is missing as well as for one that is null.
  EXPECT_EQ(windows->subParams(3)["isSharedPassword"], nullptr);
}

TEST_F(RoutingTest, AllDisplaysOfAMonitorRequestGoIntoOneWindow) {
  auto open = [](utils::KestrioMultiWindowManager* m) -> QCoro::Task<> {
    // Display -1 asks for all displays: with a count of 3 the window gets displays [0,1,2] while
    // display itself stays -1. Without a screen rectangle the key is left out altogether.
    co_await m->openMonitorSession(0, "p", -1, 3, std::nullopt, 1);
  };
  ASSERT_TRUE(finish(open(&manager())));
  ASSERT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{1});
  auto params = windows->subParams(1);
  EXPECT_EQ(params["displays"], nlohmann::json::parse("[0,1,2]"));
  EXPECT_EQ(params["display"], -1);
  EXPECT_EQ(params["tab_window_id"], 0);
  EXPECT_FALSE(params.contains("screen_rect"));
}

TEST_F(RoutingTest, HiddenWindowsAreKeptForReuseButNeverTheMainWindow) {
  struct Step {
    bool show;
    int64_t id;
    std::vector<int64_t> active;
    std::vector<int64_t> inactive;
  };
  // The steps share one registry, and each starts from what the step before left. Hiding 0 leaves
  // the inactive list empty, while hiding 5 puts it there; a window shown again joins the active
  // list at its end, as in {5, 0}. No step empties the active list, since that would end the
  // application.
  const std::vector<Step> steps = {
      {true, 5, {0, 5}, {}}, {false, 0, {5}, {}}, {true, 0, {5, 0}, {}}, {false, 5, {0}, {5}}, {true, 5, {0, 5}, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.id) + (step.show ? " shown" : " hidden"));
    auto apply = [](utils::KestrioMultiWindowManager* m, Step s) -> QCoro::Task<> {
      if (s.show) {
        co_await m->registerActiveWindow(s.id);
      } else {
        co_await m->unregisterActiveWindow(s.id);
      }
    };
    ASSERT_TRUE(finish(apply(&manager(), step)));
    EXPECT_EQ(manager().activeWindows, step.active);
    EXPECT_EQ(manager().inactiveWindows, step.inactive);
  }
}

TEST_F(RoutingTest, WithNoWindowShownTheApplicationEndsAndKeepsAskingToTerminate) {
  openRemote("111");
  // Made only after the session is open, so that the start-up runs on the usual clock and just the
  // ending is timed by hand.
  engine::ManualClock clock;
  auto hideAll = [](utils::KestrioMultiWindowManager* m) -> QCoro::Task<> {
    // The main window goes last: the active list becomes empty only with the second call, and that
    // starts the ending.
    co_await m->unregisterActiveWindow(1);
    co_await m->unregisterActiveWindow(0);
  };
  windows->hostCalls.clear();
  const int64_t start = clock.now().count();
  ASSERT_TRUE(finish(hideAll(&manager())));
  EXPECT_TRUE(manager().remoteDesktopWindows.empty()) << "the sub-windows were closed";
  EXPECT_TRUE(Windows::waitFor([&] { return engine::MultiWindowPlugin::subWindowIds().empty(); }));
  // After 29 ms no repeat is due. The next 31 ms reach 60 and pass two due times, and each call
  // must carry its own time, 30 and 60, and not the time at which the advance ends.
  clock.advance(std::chrono::milliseconds(29));
  clock.advance(std::chrono::milliseconds(31));
  std::vector<int64_t> times;
  for (const auto& [method, time] : windows->hostCalls) {
    if (method == "terminate") times.push_back(time - start);
  }
  EXPECT_EQ(times, (std::vector<int64_t>{0, 30, 60}));
}

}  // namespace
}  // namespace windows_test
