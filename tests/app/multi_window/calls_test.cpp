// What the main window moves and registers and what the session pages answer to calls from other windows.
#include "asking_fixture.h"
#include "models/state_model.h"

namespace windows_test {
namespace {

using CallsTest = AskingTest;

TEST_F(CallsTest, ATabMovedOutOfAWindowGetsAWindowOfItsOwn) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  EXPECT_EQ(ask(*windows->sub(1), 0, "move_tab_to_new_window", "1,111,5f0c,RemoteDesktop"), nullptr);
  ASSERT_TRUE(Windows::waitFor([&] { return manager().remoteDesktopWindows.size() == 2; }));
  EXPECT_EQ(windows->subParams(2), nlohmann::json::parse(R"({"type":1,"id":"111","tab_window_id":1,"session_id":"5f0c"})"));
}

TEST_F(CallsTest, ShowAndHideReachTheRegistry) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  ask(*windows->sub(1), 0, "hide", {{"id", 1}});
  EXPECT_EQ(manager().activeWindows, std::vector<int64_t>{0});
  EXPECT_EQ(manager().inactiveWindows, std::vector<int64_t>{1});
  ask(*windows->sub(1), 0, "show", {{"id", 1}});
  EXPECT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1}));
  EXPECT_TRUE(manager().inactiveWindows.empty());
}

TEST_F(CallsTest, ASessionPageListsFindsAndAddsItsPeers) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& main = windows->main();
  struct Case {
    std::string method;
    std::string argument;
    nlohmann::ordered_json answer;
  };
  const std::vector<Case> cases = {
      {"get_remote_list", "", "111"},
      {"active_session", "222", false},
      {"new_remote_desktop", R"({"type":1,"id":"222","password":null,"forceRelay":null})", nullptr},
      {"active_session", "222", true},
      {"get_remote_list", "", "111,222"},
      {"set_fullscreen", "true", nullptr},
      {"something_else", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.argument);
    EXPECT_EQ(ask(main, 1, c.method, c.argument), c.answer);
  }
  EXPECT_TRUE(state_model::stateGlobal(*windows->sub(1)).fullscreen.get());
}

}  // namespace
}  // namespace windows_test
