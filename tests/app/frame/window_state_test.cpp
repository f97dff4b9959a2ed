// What the frame makes of the window's own events, the labels of session tabs, the title-bar buttons'
// tooltips and the strip's colours.
#include <QToolTip>

#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/tabbar_theme.h"
#include "engine/manual_clock.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/window_manager.h"
#include "frame_fixture.h"

namespace frame_test {
namespace {

// Puts windows through show-state changes, focus events and hovers, and checks what the frame's
// state and widgets make of them. The window state is read back through stateGlobal, which the
// events reach by way of the event loop, so those checks poll with waitFor. Where a delay is under
// test, a ManualClock is advanced to one millisecond before the deadline and then onto it. The
// theme test at the end needs no window and works on the two looks directly.
class WindowStateTest : public FrameTest {
 protected:
  void setAlias(const std::string& peer, const std::string& alias) {
    // The engine and both texts are parameters, not captures: a coroutine keeps its parameters in
    // its own frame across the co_await, while captures last only as long as the lambda object.
    auto store = [](engine::Engine* w, std::string id, std::string value) -> QCoro::Task<> {
      std::string key = "alias";
      co_await models::platformFFI(*w).ffiBind().mainSetPeerOption(id, key, value);
    };
    // The task is run to its end here, so a window opened after this call finds the alias stored.
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(windows_test::finish(store(&windows->main(), peer, alias)));
  }
};

TEST_F(WindowStateTest, WindowEventsSetTheWindowWideState) {
  engine::Engine& window = remoteWith({"A"});
  QWidget* shown = windows->subWindow(1);
  auto& state = state_model::stateGlobal(window);
  shown->showMaximized();
  ASSERT_TRUE(Windows::waitFor([&] { return state.isMaximized.get(); }));
  shown->showMinimized();
  ASSERT_TRUE(Windows::waitFor([&] { return state.isMinimized; }));
  EXPECT_FALSE(state.isMaximized.get());
  shown->showNormal();
  // No condition is awaited for this step. The test leaves open whether showNormal alone resets
  // isMinimized and asserts it only after the maximise that follows.
  test_support::pumpFor(std::chrono::milliseconds(30));
  shown->showMaximized();
  ASSERT_TRUE(Windows::waitFor([&] { return state.isMaximized.get(); }));
  EXPECT_FALSE(state.isMinimized) << "maximising clears it";
  shown->showNormal();
  ASSERT_TRUE(Windows::waitFor([&] { return !state.isMaximized.get(); }));

  // Focus and blur are checked without a wait, so the handlers must have set the state by the time
  // dispatch returns.
  utils::multiWindowEvents(window).dispatch("focus");
  EXPECT_TRUE(state.isFocused.get());
  utils::multiWindowEvents(window).dispatch("blur");
  EXPECT_FALSE(state.isFocused.get());
}

TEST_F(WindowStateTest, AWindowMaximisedBeforeItsFrameStartsIsFoundHalfASecondLater) {
  // The clock has to stand before the frame is built, so that the frame's half-second delay counts
  // on it.
  engine::ManualClock clock;
  QWidget& shown = windows->mainWindow();
  auto& state = state_model::stateGlobal(windows->main());
  shown.showMaximized();
  // Lets the real maximise event arrive now; if it came after the reset below, it would set the
  // state by itself and the test would prove nothing.
  test_support::pumpFor(std::chrono::milliseconds(30));
  state.setMaximized(false);  // as if the event had been missed
  auto controller = std::make_shared<common::DesktopTabController>(windows->main(), common::DesktopTabType::main);
  controller->add(tab("home"));
  auto frame = new desktop::DesktopTab(windows->main(), controller);
  clock.advance(std::chrono::milliseconds(499));
  // Pumping gives a timer that fired too early the chance to show itself before the state is
  // checked.
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(state.isMaximized.get());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(Windows::waitFor([&] { return state.isMaximized.get(); }));
  delete frame;
  shown.showNormal();
}

TEST_F(WindowStateTest, SessionTabsShowThePeersAlias) {
  // Stored before the window opens, so the label is built from it; a change to an open tab isn't
  // covered here.
  setAlias("222", "Office");
  engine::Engine& window = remoteWith({"111", "222"});
  auto frame = frameIn(window);
  EXPECT_EQ(frame->strip()->chip("111")->labelView()->text(), "111");
  EXPECT_EQ(frame->strip()->chip("222")->labelView()->text(), "Office");
  EXPECT_EQ(frame->strip()->chip("222")->labelView()->toolTip(), "Office") << "session labels have a tooltip";
  setAlias("222", "");
}

TEST_F(WindowStateTest, ATitleBarButtonShowsItsTooltipAfterTheCursorRestedOneSecond) {
  engine::Engine& window = remoteWith({"A"});
  auto icons = widgetsOf<common::ActionIcon>(frameIn(window));
  auto add = std::find_if(icons.begin(), icons.end(), [](auto i) { return i->message() == "New Connection"; });
  ASSERT_NE(add, icons.end());
  // The hover below starts the delay: at 999 ms nothing may show, at 1000 ms the tooltip must.
  engine::ManualClock clock;
  hover(*add, true);
  EXPECT_TRUE((*add)->hover.get());
  clock.advance(std::chrono::milliseconds(999));
  EXPECT_FALSE(QToolTip::isVisible());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "New Connection");
  hover(*add, false);
  EXPECT_FALSE((*add)->hover.get());
  // The hover flag must fall at once, but the tooltip may take a few turns of the event loop to
  // hide.
  EXPECT_TRUE(Windows::waitFor([] { return !QToolTip::isVisible(); }));
}

TEST(TabbarThemeTest, LooksAndTheirBlend) {
  const auto& light = common::TabbarTheme::light();
  const auto& dark = common::TabbarTheme::dark();
  // The tab icons stand out at 3:1 from the strip of their look.
  for (const QColor& icon : {light.selectedTabIconColor, light.unselectedTabIconColor}) {
    EXPECT_GE(common::contrastRatio(icon, common::MyTheme::lightTheme().pageBackground), common::kIconContrast) << icon.name().toStdString();
  }
  for (const QColor& icon : {dark.selectedTabIconColor, dark.unselectedTabIconColor}) {
    EXPECT_GE(common::contrastRatio(icon, common::MyTheme::darkTheme().pageBackground), common::kIconContrast) << icon.name().toStdString();
  }
  // QColor ignores the alpha byte of such a number and makes the colour opaque.
  EXPECT_EQ(light.unselectedTextColor, QColor(0xFF707070));
  EXPECT_EQ(dark.dividerColor, QColor(0xFF404040));
  EXPECT_NEAR(light.hoverColor.alphaF(), 0.54, 0.01);
  EXPECT_NEAR(dark.selectedTabBackgroundColor.alphaF(), 0.26, 0.01);
  EXPECT_EQ(light.lerp(&dark, 0.0), light);
  EXPECT_EQ(light.lerp(&dark, 1.0), dark);
  QColor half = light.lerp(&dark, 0.5).unselectedTextColor;
  // Halfway between 0x70 (112) and 0xC0 (192) is 152, so red should be about 0.596.
  EXPECT_NEAR(half.redF(), (0x70 + 0xC0) / 2.0 / 255.0, 0.01);
  EXPECT_EQ(light.lerp(nullptr, 0.7), light) << "blending with anything else keeps the look";
}

}  // namespace
}  // namespace frame_test
