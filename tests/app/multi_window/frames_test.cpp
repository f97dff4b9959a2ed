// Remembered window frames: restoring with its shifts and limits, saving with its debounce.
#include "windows_fixture.h"

#include <QScreen>

#include "common/window_position.h"
#include "engine/manual_clock.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/window_control.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/window_manager.h"

namespace windows_test {
namespace {

using consts::WindowType;

class FramesTest : public MainWindowTest {
 protected:
  bridge::KestrioImpl& core() { return models::platformFFI(windows->main()).ffiBind(); }
  void store(const std::string& key, const std::string& value) {
    std::string k = key, v = value;
    ASSERT_TRUE(finish(core().setLocalUiOption(k, v)));
  }
  void restore(int64_t id, std::optional<std::string> peer, std::optional<int> display) {
    ASSERT_TRUE(finish(common::restoreWindowPosition(windows->main(), WindowType::RemoteDesktop, id, peer, display)));
  }
  void save(WindowType kind, int64_t id, bool flush) {
    ASSERT_TRUE(finish(common::saveWindowPosition(windows->main(), kind, id, flush)));
  }
  QWidget* shown(int64_t id) {
    EXPECT_TRUE(windows->waitForSub(id));
    return windows->subWindow(id);
  }
};

TEST_F(FramesTest, RemoteWindowsAreShiftedByTheirIdAndDisplay) {
  engine::ManualClock clock;  // no debounced save of a moved window rewrites the stored frame meanwhile
  setTabs(false);
  openRemote("111");
  openRemote("222");
  // Each sub-window restores its frame as it starts: that restore must be over before the cases' own.
  shown(1);
  shown(2);
  store("wm_RemoteDesktop", storedFrame(800, 600, 100, 100));
  models::platformFFI(windows->main()).ffiBind().mainSetPeerUiOptionSync("444", "wm_RemoteDesktop",
                                                                         storedFrame(700, 500, 100, 100));
  struct Case {
    int64_t window;
    std::optional<std::string> peer;
    std::optional<int> display;
    QRect expected;
  };
  const std::vector<Case> cases = {
      {2, "333", std::nullopt, QRect(160, 160, 800, 600)},
      {2, "333", 1, QRect(190, 190, 800, 600)},
      {1, std::nullopt, std::nullopt, QRect(130, 130, 800, 600)},
      {2, "444", 1, QRect(130, 130, 700, 500)},  // the peer's own frame is not shifted by the window id
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window) + " peer " + c.peer.value_or("-"));
    restore(c.window, c.peer, c.display);
    EXPECT_EQ(frameOf(windows->subWindow(c.window)), c.expected);
  }
}

TEST_F(FramesTest, SizesOutsideTheLimitsAndFramesOffEveryScreen) {
  openRemote("111");
  QWidget* window = shown(1);
  store("wm_RemoteDesktop", storedFrame(0, 7000, 100, 100));
  restore(1, std::nullopt, std::nullopt);
  EXPECT_EQ(frameOf(window), QRect(130, 130, 1280, 720));

  store("wm_RemoteDesktop", storedFrame(640, 480, 9000, 9000));
  restore(1, std::nullopt, std::nullopt);
  EXPECT_EQ(window->size(), QSize(1280, 720)) << "a sub-window whose frame is off every screen is only centred";
  EXPECT_LE((window->frameGeometry().center() - window->screen()->availableGeometry().center()).manhattanLength(), 4);

  store("wm_RemoteDesktop", storedFrame(1000, 700, 300, 300));
  qputenv("DISABLE_KESTRIO_RESTORE_WINDOW_POSITION", "1");
  QRect before = frameOf(window);
  restore(1, std::nullopt, std::nullopt);
  qunsetenv("DISABLE_KESTRIO_RESTORE_WINDOW_POSITION");
  EXPECT_EQ(frameOf(window), before);
  restore(1, std::nullopt, std::nullopt);
  EXPECT_EQ(frameOf(window), QRect(330, 330, 1000, 700));
}

// A laptop screen of 1366 × 768 whose top 25 rows are the menu bar.
class SmallScreenFramesTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 1366, 768, 0, 25, 1366, 743}});
  }
  static constexpr QRect kFree{0, 25, 1366, 743};
  // The whole frame, with the window manager's decoration around its content, lies in the screen's free area.
  static bool showsWhole(const QRect& frame, const QMargins& decoration = {}) {
    const QRect outer(frame.topLeft(), frame.size().grownBy(decoration));
    return kFree.contains(outer);
  }
  struct Restored {
    const char* what;
    double width, height, left, top;  // as stored; window 1 is one place on in the cascade (30 down and right)
    QRect expected;
  };
  // Each frame stored, then restored in window 1: where it lands, whole in the free area.
  void expectRestored(QWidget* window, const std::vector<Restored>& cases, const QMargins& decoration = {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      store("wm_RemoteDesktop", storedFrame(c.width, c.height, c.left, c.top));
      restore(1, std::nullopt, std::nullopt);
      EXPECT_EQ(frameOf(window), c.expected);
      EXPECT_TRUE(showsWhole(frameOf(window), decoration));
    }
  }
};

TEST_F(SmallScreenFramesTest, RestoredFramesThatOnlyPartlyShowAreMovedInside) {
  openRemote("111");
  expectRestored(shown(1), {
      {"shows whole", 800, 600, 100, 100, QRect(130, 130, 800, 600)},
      {"past the right edge: moved left, then shrunk to the edge one place on", 1000, 600, 400, 100,
       QRect(396, 130, 970, 600)},
      {"only a corner shows", 1000, 600, 1306, 708, QRect(396, 198, 970, 570)},
      {"title bar above the free area", 800, 600, 100, -20, QRect(130, 55, 800, 600)},
      {"bottom below the free area", 800, 600, 100, 300, QRect(130, 198, 800, 570)},
      {"larger than the screen", 1600, 900, 0, 0, QRect(30, 55, 1336, 713)},
  });
}

// Under a window manager whose frame adds a 24-row title bar and 1-pixel borders, the whole frame is placed in
// the free area: a window that would not fit is shrunk.
TEST_F(SmallScreenFramesTest, TheWindowManagersDecorationIsPlacedInTheFreeAreaToo) {
  const QMargins decoration(1, 24, 1, 1);
  engine::window_control::setDecorationForTest(decoration);
  openRemote("111");
  QWidget* window = shown(1);
  EXPECT_EQ(frameOf(window), QRect(32, 25, 1300, 718)) << "a new 1300 x 740 window is fitted, centred";
  expectRestored(window, {
      {"as tall as the free area without its decoration", 1300, 740, 33, 0, QRect(63, 55, 1300, 688)},
      {"fits with its decoration", 800, 600, 100, 100, QRect(130, 130, 800, 600)},
      {"its decoration's bottom would leave the area", 800, 600, 100, 140, QRect(130, 170, 800, 573)},
  }, decoration);
}

// Each window's placement is no move of the user's: the stored frame the cascade starts from stays, also after the
// wait of a save has passed.
TEST_F(SmallScreenFramesTest, TenCascadedRemoteWindowsStepDownAndRightInTheOrderOpened) {
  engine::ManualClock clock;
  setTabs(false);
  store("wm_RemoteDesktop", storedFrame(1240, 700, 40, 30));
  for (int i = 1; i <= 10; ++i) {
    openRemote(std::to_string(100 + i));
    shown(i);
    clock.advance(std::chrono::seconds(2));
    test_support::pumpFor(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(localUiWrites("wm_RemoteDesktop"), std::vector<std::string>{storedFrame(1240, 700, 40, 30)});
  for (int64_t id = 1; id <= 10; ++id) {
    const QRect frame = frameOf(windows->subWindow(id));
    SCOPED_TRACE("window " + std::to_string(id) + " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) +
                 " " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
    EXPECT_TRUE(showsWhole(frame));
    if (id > 1) EXPECT_EQ(frame.topLeft(), frameOf(windows->subWindow(id - 1)).topLeft() + QPoint(30, 30));
  }
}

// Window 1 shows display d of a peer without a frame of its own: 1 + d places on from the kind's frame. Where the
// next place would leave the free area the frame shrinks to it while it keeps half the area, then the cascade
// starts again at the area's top-left.
TEST_F(SmallScreenFramesTest, TheCascadeWrapsToTheFreeAreasTopLeft) {
  openRemote("111");
  QWidget* window = shown(1);
  store("wm_RemoteDesktop", storedFrame(800, 400, 40, 30));
  const std::vector<std::pair<int, QRect>> cases = {
      {0, QRect(70, 60, 800, 400)},
      {10, QRect(370, 360, 800, 400)},
      {11, QRect(400, 390, 800, 378)},
      {12, QRect(0, 25, 800, 400)},
      {13, QRect(30, 55, 800, 400)},
  };
  for (const auto& [display, expected] : cases) {
    SCOPED_TRACE("display " + std::to_string(display));
    restore(1, "999", display);
    EXPECT_EQ(frameOf(window), expected);
  }
}

TEST_F(FramesTest, AMaximisedWindowKeepsItsPreviousFrame) {
  openRemote("111");
  shown(1);
  store("wm_RemoteDesktop", storedFrame(800, 600, 100, 120));
  ASSERT_TRUE(finish([](engine::Engine* w) -> QCoro::Task<> {
    co_await utils::WindowManager(*w, 1).call("maximize");
  }(&windows->main())));
  save(WindowType::RemoteDesktop, 1, true);
  auto written = localUiWrites("wm_RemoteDesktop");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), storedFrame(800, 600, 100, 120, true));
  // The peers of the window get the frame too.
  auto peerFrame = core().mainGetPeerUiOptionSync("111", "wm_RemoteDesktop");
  EXPECT_EQ(peerFrame, storedFrame(800, 600, 100, 120, true));
}

TEST_F(FramesTest, MovesWithinASecondAreWrittenOnceAndFlushWritesAtOnce) {
  openRemote("111");
  QWidget* window = shown(1);
  // The window's own frame saves on every move too; saving in its engine shares its wait.
  engine::Engine& sub = engine::MultiWindowPlugin::controllerOf(1)->engine();
  auto save = [&sub](WindowType kind, int64_t id, bool flush) {
    ASSERT_TRUE(finish(common::saveWindowPosition(sub, kind, id, flush)));
  };
  save(WindowType::RemoteDesktop, 1, true);  // what it saved when it was shown, stored at once
  const size_t base = localUiWrites("wm_RemoteDesktop").size();
  engine::ManualClock clock;
  for (int step = 1; step <= 3; ++step) {
    window->move(10 * step, 10 * step);
    save(WindowType::RemoteDesktop, 1, false);
    clock.advance(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(localUiWrites("wm_RemoteDesktop").size(), base);
  clock.advance(std::chrono::milliseconds(699));
  EXPECT_EQ(localUiWrites("wm_RemoteDesktop").size(), base) << "the wait starts again with each change";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(Windows::waitFor([&] { return localUiWrites("wm_RemoteDesktop").size() == base + 1; }));
  auto first = common::LastWindowPosition::loadFromString(localUiWrites("wm_RemoteDesktop")[base]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->offsetWidth, 30.0);

  window->move(40, 40);
  save(WindowType::RemoteDesktop, 1, true);
  EXPECT_EQ(localUiWrites("wm_RemoteDesktop").size(), base + 2);
  save(WindowType::RemoteDesktop, 1, false);  // unchanged, nothing pending
  clock.advance(std::chrono::milliseconds(2000));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(localUiWrites("wm_RemoteDesktop").size(), base + 2);
}

TEST_F(FramesTest, AHiddenWindowIsNotSaved) {
  openRemote("111");
  QWidget* window = shown(1);
  window->hide();
  QtLogCapture logs;
  save(WindowType::RemoteDesktop, 1, true);
  EXPECT_TRUE(localUiWrites("wm_RemoteDesktop").empty());
  EXPECT_TRUE(logs.text().contains("Failed to get frame of window 1, it may be hidden"));
}

TEST_F(FramesTest, AtShutdownOnlyTheLastTerminalWindowIsSaved) {
  for (const char* peer : {"a", "b"}) {
    auto open = [](utils::KestrioMultiWindowManager* m, std::string p) -> QCoro::Task<> {
      co_await m->newTerminal(p, utils::SessionRequest{});
    };
    ASSERT_TRUE(finish(open(&manager(), peer)));
  }
  shown(1);
  QWidget* last = shown(2);
  last->move(222, 111);
  ASSERT_TRUE(finish(manager().closeAllSubWindows()));
  auto written = localUiWrites("wm_Terminal");
  ASSERT_EQ(written.size(), 1u);
  auto frame = common::LastWindowPosition::loadFromString(written[0]);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->offsetWidth, 222.0);
  EXPECT_TRUE(manager().terminalWindows.empty());
  EXPECT_EQ(manager().activeWindows, std::vector<int64_t>{0});
  EXPECT_TRUE(Windows::waitFor([] { return engine::MultiWindowPlugin::subWindowIds().empty(); }));
}

TEST_F(FramesTest, ScreenRectanglesAndMovingAWindowOntoOne) {
  auto rect = common::parseParamScreenRect(nlohmann::json::parse(R"({"screen_rect":{"l":1.5,"t":2,"r":3,"b":4}})"));
  ASSERT_TRUE(rect);
  EXPECT_EQ(std::vector<double>({rect->l, rect->t, rect->r, rect->b}), std::vector<double>({1.5, 2, 3, 4}));
  EXPECT_FALSE(common::parseParamScreenRect(nlohmann::json::parse(R"({"id":"1"})")));
  EXPECT_FALSE(common::parseParamScreenRect(nlohmann::json::parse(R"({"screen_rect":{"l":"1","t":2,"r":3,"b":4}})")));

  control::script("main_get_displays",
                  kestrio::standin::Answer{R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1280,"h":1024}])"});
  std::optional<std::vector<common::ScreenRect>> listed =
      test_support::runTask(common::getScreenRectList(windows->main()), &Windows::waitFor);
  ASSERT_TRUE(listed);
  const std::vector<common::ScreenRect>& screens = *listed;
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(std::vector<double>({screens[1].l, screens[1].t, screens[1].r, screens[1].b}),
            std::vector<double>({1920, 0, 3200, 1024}));

  openRemote("111");
  QWidget* window = shown(1);
  engine::Engine& sub = *windows->sub(1);
  engine::ManualClock clock;
  engine::spawn(common::tryMoveToScreenAndSetFullscreen(sub, common::ScreenRect{1920, 0, 3200, 1024}));
  ASSERT_TRUE(Windows::waitFor([&] { return frameOf(window) == QRect(1950, 30, 600, 400); }));
  EXPECT_FALSE(state_model::stateGlobal(sub).fullscreen.get());
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(state_model::stateGlobal(sub).fullscreen.get());
}

}  // namespace
}  // namespace windows_test
