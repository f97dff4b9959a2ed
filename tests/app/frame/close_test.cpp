// The close sequence: the page's handler and the confirm dialog, leaving full screen first, hiding, and what
// the main window is told.
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "common/custom_alert_dialog.h"
#include "engine/manual_clock.h"
#include "libkestrio/option_store.h"
#include "frame_fixture.h"
#include "models/state_model.h"

namespace frame_test {
namespace {

class CloseTest : public FrameTest {
 protected:
  void SetUp() override {
    // The option outlives a test on file; each starts with it at its default, on.
    kestrio::standin::writeOption(kestrio::standin::OptionStore::Local, "enable-confirm-closing-tabs", "");
    // Runs after the option has been reset, so the windows it sets up find the default and not
    // what an earlier test stored.
    FrameTest::SetUp();
  }
  // Searches from the top-level window and skips hidden dialogs, since one that has been answered
  // may still be in the widget tree. Null means that no dialog is showing, which the tests wait
  // for after an answer.
  common::CustomAlertDialog* dialogIn(engine::Engine& window) {
    auto dialogs = widgetsOf<common::CustomAlertDialog>(window.view()->window());
    for (auto d : dialogs) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  static std::vector<QString> labels(QWidget* root) {
    std::vector<QString> texts;
    for (auto label : widgetsOf<QLabel>(root)) texts.push_back(label->text());
    return texts;
  }
  static common::DialogButton* button(QWidget* root, const QString& text) {
    for (auto b : widgetsOf<common::DialogButton>(root)) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  // Moves the manual clock on in steps, letting the windows answer in between.
  static void advance(engine::ManualClock& clock, int ms, int step = 10) {
    // The last step is shortened so that the total is exact: 25 ms in steps of 10 are 10, 10 and
    // 5. Events run after each step, so a timer started by an earlier one can fire within the same
    // call.
    for (int done = 0; done < ms; done += step) {
      clock.advance(std::chrono::milliseconds(std::min(step, ms - done)));
      settle();
    }
  }
  // Moves the clock on until done() (at most limit ms); answers the time it took.
  static int advanceUntil(engine::ManualClock& clock, const std::function<bool()>& done, int limit, int step = 10) {
    int elapsed = 0;
    // The condition is tested before each step, so 0 comes back if it already holds. When it stays
    // false the loop ends at the limit, and the callers' upper bounds then fail. The result is
    // time on the manual clock, not real time.
    while (!done() && elapsed < limit) {
      advance(clock, step, step);
      elapsed += step;
    }
    return elapsed;
  }
  std::vector<int64_t> inactive() { return manager().inactiveWindows; }
};

TEST_F(CloseTest, SeveralTabsAreClosedOnlyAfterTheConfirmDialog) {
  engine::Engine& window = remoteWith({"A", "B", "C"});
  QWidget* shown = windows->subWindow(1);
  // The call returns before anything is decided. The dialog opens later, so the test has to wait
  // for it.
  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) != nullptr; }));
  auto dialog = dialogIn(window);
  auto texts = labels(dialog);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Warning"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Disconnect all devices?"), texts.end());
  auto boxes = widgetsOf<QCheckBox>(dialog);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(), "Confirm before closing multiple tabs");
  EXPECT_TRUE(boxes[0]->isChecked());

  click(button(dialog, "Cancel"));
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) == nullptr; }));
  settle();
  EXPECT_EQ(controllerOf(window)->length(), 3) << "a cancelled close keeps the tabs";
  EXPECT_TRUE(shown->isVisible());
  // Cancelling must not store the state of the box. This also lets the later check expect exactly
  // one stored value after two closes.
  EXPECT_TRUE(control::callsOf("main_set_local_option").empty());

  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) != nullptr; }));
  dialog = dialogIn(window);
  // Unticking alone stores nothing yet; the choice is written when OK closes the dialog.
  widgetsOf<QCheckBox>(dialog)[0]->setChecked(false);
  click(button(dialog, "OK"));
  // The closed window is hidden and listed as inactive, not destroyed. That is why its controller
  // can still be asked below.
  ASSERT_TRUE(Windows::waitFor([&] { return inactive() == std::vector<int64_t>{1}; }));
  EXPECT_FALSE(shown->isVisible());
  EXPECT_EQ(controllerOf(window)->length(), 0);
  auto stored = control::callsOf("main_set_local_option");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].values(), nlohmann::json::parse(R"(["enable-confirm-closing-tabs","N"])"));

  // The window comes back for the next sessions; closing it now asks nothing.
  openRemote("D");
  ASSERT_TRUE(Windows::waitFor([&] { return controllerOf(window)->length() == 1; }));
  // With D these make three tabs, as many as brought up the dialog before. Its absence is then due
  // to the stored option and not to the number of tabs.
  controllerOf(window)->add(tab("E"));
  controllerOf(window)->add(tab("F"));
  shown->show();
  settle();
  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return !shown->isVisible(); }));
  EXPECT_EQ(dialogIn(window), nullptr);
  EXPECT_EQ(controllerOf(window)->length(), 0);
}

TEST_F(CloseTest, TheConfirmDialogAnswersToEscapeAndReturn) {
  engine::Engine& window = remoteWith({"A", "B"});
  QWidget* shown = windows->subWindow(1);
  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) != nullptr; }));
  // Escape must act like Cancel: the dialog goes, and the tabs and the window stay.
  QTest::keyClick(dialogIn(window), Qt::Key_Escape);
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) == nullptr; }));
  settle();
  EXPECT_EQ(controllerOf(window)->length(), 2);
  EXPECT_TRUE(shown->isVisible());

  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return dialogIn(window) != nullptr; }));
  QTest::keyClick(dialogIn(window), Qt::Key_Return);
  ASSERT_TRUE(Windows::waitFor([&] { return !shown->isVisible(); }));
  auto stored = control::callsOf("main_set_local_option");
  // Counts both rounds, so it also shows that Escape stored nothing.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].values(), nlohmann::json::parse(R"(["enable-confirm-closing-tabs",""])"))
      << "the box stays ticked: the switch at its default";
}

TEST_F(CloseTest, APortForwardWindowClearsItsTabsWithoutAsking) {
  // The manager is passed as an argument because a coroutine keeps copies of its arguments, while
  // captures live in the lambda object and are gone when that is.
  auto open = [](utils::KestrioMultiWindowManager* m) -> QCoro::Task<> {
    co_await m->newPortForward("A", utils::SessionRequest{});
  };
  ASSERT_TRUE(windows_test::finish(open(&manager())));
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& window = sub(1);
  // Three tabs would bring up the dialog in a remote window, so the type of this window is what
  // makes the difference.
  controllerOf(window)->add(tab("B"));
  controllerOf(window)->add(tab("C"));
  windows->subWindow(1)->close();
  ASSERT_TRUE(Windows::waitFor([&] { return inactive() == std::vector<int64_t>{1}; }));
  EXPECT_EQ(dialogIn(window), nullptr);
  EXPECT_EQ(controllerOf(window)->length(), 0);
}

TEST_F(CloseTest, AFullScreenWindowLeavesFullScreenAndHides700MsLater) {
  engine::Engine& window = remoteWith({"A"});
  QWidget* shown = windows->subWindow(1);
  state_model::stateGlobal(window).setFullscreen(true);
  ASSERT_TRUE(Windows::waitFor([&] { return shown->isFullScreen(); }));
  // Created before close(), so that the timers of the close sequence move only when the test
  // advances the clock. Entering full screen is finished by then.
  engine::ManualClock clock;
  shown->close();
  ASSERT_TRUE(Windows::waitFor([&] { return !shown->isFullScreen(); }));
  // The state follows without asking the window again.
  EXPECT_TRUE(Windows::waitFor([&] { return !state_model::stateGlobal(window).fullscreen.get(); }));
  EXPECT_TRUE(state_model::stateGlobal(window).showTabBar.get());
  advance(clock, 30);  // the first poll sees it out of full screen
  // The 700 ms start at the first poll, after 30 ms, so the window is due to hide at 730. This
  // stops at 720, with the window still showing.
  advance(clock, 690);
  EXPECT_TRUE(shown->isVisible());
  int more = advanceUntil(clock, [&] { return !shown->isVisible(); }, 300);
  // Hiding is due 10 ms after the last check. The rest is slack, far below the limit of 300 that a
  // window staying open would reach.
  EXPECT_LE(more, 100);
  ASSERT_TRUE(Windows::waitFor([&] { return inactive() == std::vector<int64_t>{1}; }));
  EXPECT_FALSE(shown->isVisible());
  EXPECT_EQ(controllerOf(window)->length(), 0);
}

// Puts the window back into full screen whenever it leaves it, as a system that never lets go.
class StaysFullScreen : public QObject {
 public:
  explicit StaysFullScreen(QWidget* window) : window_(window) { window->installEventFilter(this); }

 protected:
  // Returns false so that the window still gets the event and notices that it left full screen;
  // the filter only adds the way back.
  bool eventFilter(QObject*, QEvent* event) override {
    // Going back into full screen raises the same event. The second condition ignores it, which
    // keeps the filter from answering itself.
    if (event->type() == QEvent::WindowStateChange && !window_->isFullScreen()) {
      // Waits until the current event has been handled. With the window as context the call is
      // dropped if the window is destroyed first, and the captured copy of the pointer keeps it
      // independent of the filter's own life.
      QTimer::singleShot(0, window_, [w = window_] { w->showFullScreen(); });
    }
    return false;
  }

 private:
  QWidget* window_;
};

TEST_F(CloseTest, AWindowThatNeverLeavesFullScreenHidesAfterTheThirtiethPoll) {
  engine::Engine& window = remoteWith({"A"});
  QWidget* shown = windows->subWindow(1);
  state_model::stateGlobal(window).setFullscreen(true);
  ASSERT_TRUE(Windows::waitFor([&] { return shown->isFullScreen(); }));
  StaysFullScreen keep(shown);
  engine::ManualClock clock;
  shown->close();
  settle();
  // Thirty polls of 30 ms take 900 ms, then the wait of 700 begins, so hiding is due at 1600. This
  // stops at 1590, and steps of 30 give each poll its own turn of the event loop.
  advance(clock, 30 * 30 + 690, 30);
  EXPECT_TRUE(shown->isVisible()) << "30 polls and not yet 700 ms";
  // A loaded machine may answer the last poll a little late.
  int more = advanceUntil(clock, [&] { return !shown->isVisible(); }, 300, 30);
  EXPECT_FALSE(shown->isVisible());
  // The first step already goes past 1600; the bound allows three more steps of 30.
  EXPECT_LE(more, 120);
  EXPECT_TRUE(Windows::waitFor([&] { return inactive() == std::vector<int64_t>{1}; }));
  // The window lives on after this test's local filter, so the filter is taken off before it goes
  // out of scope.
  shown->removeEventFilter(&keep);
}

TEST_F(CloseTest, ClosingTheMainWindowHidesItAndAnOpenSessionKeepsTheProgramRunning) {
  remoteWith({"A"});
  // Id 0 is the main window and 1 the remote one. Both must be active, or the check after the
  // close would prove nothing.
  ASSERT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1}));
  // Drops what was recorded during the set-up, so the loop below sees only the calls that the
  // close causes.
  windows->hostCalls.clear();
  windows->mainWindow().close();
  ASSERT_TRUE(Windows::waitFor([&] { return !windows->mainWindow().isVisible(); }));
  ASSERT_TRUE(Windows::waitFor([&] { return manager().activeWindows == std::vector<int64_t>{1}; }));
  // Gives a late terminate call the chance to arrive before the record is searched.
  settle();
  for (const auto& [call, at] : windows->hostCalls) EXPECT_NE(call, "terminate");
  EXPECT_TRUE(windows->subWindow(1)->isVisible());
}

TEST_F(CloseTest, AMainWindowClosedInFullScreenHides700MsAfterLeavingIt) {
  QWidget& shown = windows->mainWindow();
  shown.showFullScreen();
  ASSERT_TRUE(Windows::waitFor([&] { return shown.isFullScreen(); }));
  engine::ManualClock clock;
  shown.close();
  ASSERT_TRUE(Windows::waitFor([&] { return !shown.isFullScreen(); }));
  // The same sum as for the remote window: 30 ms to the first poll and 690 of the 700 after it, so
  // the window must still be visible.
  advance(clock, 720);
  EXPECT_TRUE(shown.isVisible());
  int more = advanceUntil(clock, [&] { return !shown.isVisible(); }, 300);
  EXPECT_LE(more, 100);
  // No session was opened here, so hiding the main window leaves no active window at all.
  EXPECT_TRUE(manager().activeWindows.empty());
}

}  // namespace
}  // namespace frame_test
