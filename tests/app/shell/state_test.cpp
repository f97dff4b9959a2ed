/*
 * Checks the state kept for one window: how full screen and maximising change its bars and edges,
 * when the input source is read again, and how resolutions are keyed. The fixture binds a fresh
 * engine per test, and state() looks the object up through that engine, so a value set in one test
 * does not reach the next.
 */
#include "common/common.h"
#include "engine/engine.h"
#include "models/state_model.h"
#include "shell_fixture.h"

using namespace shell_test;
using kestrio::standin::Answer;

namespace {

class StateGlobalTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    controller = boundEngine();
  }
  state_model::StateGlobal& state() { return state_model::stateGlobal(controller->engine()); }
  std::unique_ptr<engine::ViewController> controller;
};

TEST_F(StateGlobalTest, FullScreenHidesTheTabBarAndTheBorders) {
  EXPECT_EQ(state().tabBarHeight(), 28);
  state().setFullscreen(true);
  EXPECT_FALSE(state().showTabBar.get());
  EXPECT_EQ(state().windowBorderWidth.get(), 0.0);
  EXPECT_EQ(state().resizeEdgeSize.get(), 0.0);
  EXPECT_EQ(state().tabBarHeight(), 0);
  state().setMaximized(true);
  EXPECT_FALSE(state().isMaximized.get()) << "no change in full screen";
  // The maximise request above was dropped and not put off: the resize edge returns to 5, whereas
  // a maximised window has 0, as the step after shows.
  state().setFullscreen(false);
  EXPECT_TRUE(state().showTabBar.get());
  EXPECT_EQ(state().windowBorderWidth.get(), 1.0);
  EXPECT_EQ(state().resizeEdgeSize.get(), 5.0);
  state().setMaximized(true);
  EXPECT_EQ(state().resizeEdgeSize.get(), 0.0);
  int notified = 0;
  auto subscription = state().fullscreen.listen([&] { ++notified; });
  // Full screen is already off here, so this call repeats the current value.
  state().setFullscreen(false);
  EXPECT_EQ(notified, 0) << "the same value does nothing";
}

TEST_F(StateGlobalTest, InputSourceIsReadOnceUntilForcedOrSet) {
  control::script("main_get_input_source", Answer{"Input source 1"});
  // Counted from here, so reads made while the engine was bound do not matter.
  size_t before = argsOf("main_get_input_source").size();
  EXPECT_EQ(state().getInputSource(), "Input source 1");
  EXPECT_EQ(state().getInputSource(), "Input source 1");
  EXPECT_EQ(argsOf("main_get_input_source").size(), before + 1);
  control::script("main_get_input_source", Answer{"Input source 2"});
  // Passing true skips the kept value; without it the result would still be "Input source 1".
  EXPECT_EQ(state().getInputSource(true), "Input source 2");
  EXPECT_TRUE(common::isInputSourceUi(controller->engine()));
}

TEST_F(StateGlobalTest, ResolutionItemsArePerPeerAndDisplay) {
  state().setLastResolutionGroupValue("p", 1, "1920x1080");
  EXPECT_EQ(state().getLastResolutionGroupValue("p", 1), "1920x1080");
  // The key is peer and display together: neither another display of "p" nor display 1 of "q"
  // finds the entry.
  EXPECT_EQ(state().getLastResolutionGroupValue("p", 0), std::nullopt);
  EXPECT_EQ(state().getLastResolutionGroupValue("q", 1), std::nullopt);
  state().resetLastResolutionGroupValues("p");
  EXPECT_EQ(state().getLastResolutionGroupValue("p", 1), std::nullopt);
}

TEST_F(StateGlobalTest, EveryWindowHasItsOwnState) {
  auto other = boundEngine();
  state().windowId = 5;
  // -1 is the value before an id is set; a shared state would give 5.
  EXPECT_EQ(state_model::stateGlobal(other->engine()).windowId, -1);
}

}  // namespace
