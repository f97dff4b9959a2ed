// The title bar: double-tap maximise, dragging the window, the add button.
#include <QTest>

#include "engine/manual_clock.h"
#include "frame_fixture.h"
#include "models/state_model.h"

namespace frame_test {
namespace {

class TitleBarTest : public FrameTest {
 protected:
  // A tap on the blank area at the bar's left end, outside the chips.
  static void tapBar(desktop::DesktopTab* frame) { click(frame->titleBar(), QPoint(40, 10)); }
};

TEST_F(TitleBarTest, TwoTapsWithinTheIntervalToggleMaximise) {
  struct Tap {
    // Counted from the start of the case, not from the tap before.
    int atMs;
    bool maximizedAfter;
  };
  struct Case {
    const char* name;
    int interval;  // the core's double-click time
    std::vector<Tap> taps;
  };
  // A tap toggles when it comes less than the interval after the one before it; exactly 500 ms is
  // too late. A tap that has toggled still counts as the first of the next pair: with taps at 0,
  // 100 and 200 the second maximises and the third restores. In the last case 150 ms is too long
  // for an interval of 100, but the 50 ms up to the third tap are not.
  const std::vector<Case> cases = {
      {"two quick taps maximise", 500, {{0, false}, {200, true}}},
      {"two more after a pause restore", 500, {{0, false}, {200, true}, {1500, true}, {1700, false}}},
      {"three quick taps maximise and restore", 500, {{0, false}, {100, true}, {200, false}}},
      {"taps further apart than the interval do nothing", 500, {{0, false}, {500, false}, {1000, false}}},
      {"the interval is the core's", 100, {{0, false}, {150, false}, {200, true}}},
  };
  QWidget& mainWindow = windows->mainWindow();
  auto frame = frameIn(windows->main());
  ASSERT_TRUE(frame);
  auto& state = state_model::stateGlobal(windows->main());
  engine::ManualClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control::script("get_double_click_time", kestrio::standin::Answer{c.interval});
    // Window and recorded state are put back separately, because each is checked on its own after
    // a tap.
    mainWindow.showNormal();
    state.setMaximized(false);
    clock.advance(std::chrono::seconds(10));  // no earlier tap counts
    int now = 0;
    for (const Tap& tap : c.taps) {
      // Turns the time within the case into a step: from the tap at 200 to the one at 1500 the
      // clock moves 1300 ms.
      clock.advance(std::chrono::milliseconds(tap.atMs - now));
      now = tap.atMs;
      tapBar(frame);
      // The toggle asks the window plug-in twice before it records the state: wait for both.
      Windows::waitFor([&] {
        return mainWindow.isMaximized() == tap.maximizedAfter && state.isMaximized.get() == tap.maximizedAfter;
      });
      EXPECT_EQ(mainWindow.isMaximized(), tap.maximizedAfter) << "tap at " << tap.atMs;
      EXPECT_EQ(state.isMaximized.get(), tap.maximizedAfter) << "tap at " << tap.atMs;
    }
  }
  mainWindow.showNormal();
}

TEST_F(TitleBarTest, BuildsWithoutSettingsHaveNoSettingsIconAndIncomingOnlyHomeTapsDoNothing) {
  for (const char* flag : {"is_incoming_only", "is_disable_settings"}) {
    SCOPED_TRACE(flag);
    // The old windows go before the scripted answers are reset, and the new flag is set before the
    // new windows start, so that start-up already sees it. The reset also clears the flag of the
    // previous round, which keeps the two cases apart.
    windows.reset();
    control::reset();
    control::script(flag, kestrio::standin::Answer{true});
    windows = std::make_unique<Windows>(QStringList{});
    ASSERT_TRUE(windows->waitForStart());
    auto frame = frameIn(windows->main());
    ASSERT_TRUE(frame);
    auto icons = widgetsOf<common::ActionIcon>(frame);
    EXPECT_TRUE(std::none_of(icons.begin(), icons.end(), [](auto i) { return i->message() == "Settings"; }));
    engine::ManualClock clock;
    tapBar(frame);
    clock.advance(std::chrono::milliseconds(100));
    tapBar(frame);
    // Only the incoming-only build ignores the taps. Without settings the icon is missing, but a
    // double tap still maximises.
    const bool maximises = std::string(flag) != "is_incoming_only";
    Windows::waitFor([&] { return windows->mainWindow().isMaximized() == maximises; });
    EXPECT_EQ(windows->mainWindow().isMaximized(), maximises) << "the home page of an incoming-only build does not maximise";
    windows->mainWindow().showNormal();
  }
}

TEST_F(TitleBarTest, TapsInTwoWindowsDoNotCombineAndTheConnectionManagerFrameIgnoresThem) {
  engine::Engine& remote = remoteWith({"A"});
  engine::ManualClock clock;
  // The two taps are 100 ms apart on one clock, close enough to pair if both windows shared the
  // time of the last tap.
  tapBar(frameIn(windows->main()));
  clock.advance(std::chrono::milliseconds(100));
  tapBar(frameIn(remote));
  settle();
  EXPECT_FALSE(windows->mainWindow().isMaximized());
  EXPECT_FALSE(windows->subWindow(1)->isMaximized());

  // A connection-manager frame: no maximise by taps.
  auto controller = std::make_shared<common::DesktopTabController>(windows->main(), common::DesktopTabType::cm);
  controller->add(tab("1"));
  desktop::DesktopTabOptions options;
  options.showMaximize = false;
  auto cm = new desktop::DesktopTab(windows->main(), controller, options);
  cm->setParent(windows->main().view());
  cm->resize(300, 200);
  cm->show();
  // Puts enough time between these taps and the one on the main window's bar above.
  clock.advance(std::chrono::seconds(5));
  for (int i = 0; i < 3; ++i) {
    tapBar(cm);
    clock.advance(std::chrono::milliseconds(100));
    settle();
  }
  EXPECT_FALSE(windows->mainWindow().isMaximized());
  // Deleting a child widget also takes it out of its parent, so the view will not delete it again.
  delete cm;
}

TEST_F(TitleBarTest, ADragOnTheBarMovesTheWindowAndMakesItNonMovableAfterwards) {
  engine::Engine& remote = remoteWith({"A"});
  QWidget* bar = frameIn(remote)->titleBar();
  QWidget* window = windows->subWindow(1);
  // Set to true beforehand, so that the change to false at the end of the drag can be seen.
  window->setProperty("norvaneMovable", true);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  QTest::mouseMove(bar, QPoint(60, 12));
  settle();
  EXPECT_TRUE(window->property("norvaneMovable").toBool()) << "moving";
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
  settle();
  EXPECT_FALSE(window->property("norvaneMovable").toBool());
  EXPECT_FALSE(window->isMaximized()) << "a drag is no tap";

  // A drag that starts on a chip stays there.
  window->setProperty("norvaneMovable", true);
  QWidget* chip = frameIn(remote)->strip()->chip("A");
  QTest::mousePress(chip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(chip, QPoint(60, 8));
  QTest::mouseRelease(chip, Qt::LeftButton, Qt::NoModifier, QPoint(60, 8));
  settle();
  EXPECT_TRUE(window->property("norvaneMovable").toBool());
}

TEST_F(TitleBarTest, TheAddButtonBringsTheMainWindowToTheFront) {
  engine::Engine& remote = remoteWith({"A"});
  auto icons = widgetsOf<common::ActionIcon>(frameIn(remote));
  auto add = std::find_if(icons.begin(), icons.end(), [](auto i) { return i->message() == "New Connection"; });
  ASSERT_NE(add, icons.end());
  EXPECT_EQ((*add)->tooltipText(), "New Connection");
  // The capture has to exist before the click, or the lines logged by the call could be missed.
  windows_test::QtLogCapture log;
  click(*add);
  // The call has empty arguments, hence the two spaces before "from"; window 1 is the remote
  // window whose button was clicked.
  ASSERT_TRUE(Windows::waitFor([&] { return log.text().contains("[Main] call main_window_on_top with args  from window 1"); }));
  EXPECT_TRUE(Windows::waitFor([&] { return log.text().contains("Bring window 'null' on top"); }));
}

}  // namespace
}  // namespace frame_test
