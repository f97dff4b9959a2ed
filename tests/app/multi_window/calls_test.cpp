// What the main window and the session pages answer to calls from other windows.
#include "windows_fixture.h"

#include "models/state_model.h"
#include "utils/inter_window.h"

namespace windows_test {
namespace {

class CallsTest : public MainWindowTest {
 protected:
  // Calls a window from another one and waits for the answer, as JSON (null for none).
  nlohmann::ordered_json ask(engine::Engine& from, int64_t target, const std::string& method,
                             const nlohmann::ordered_json& argument) {
    nlohmann::ordered_json answer = "unanswered";
    auto call = [](engine::Engine* w, int64_t t, std::string m, engine::EncodableValue a,
                   nlohmann::ordered_json* out) -> QCoro::Task<> {
      engine::EncodableValue value = co_await utils::invokeWindow(*w, t, m, a);
      *out = utils::fromArgument(value);
    };
    EXPECT_TRUE(finish(call(&from, target, method, utils::toArgument(argument), &answer)));
    return answer;
  }
};

TEST_F(CallsTest, TheMainWindowAnswersItsMethods) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& sub = *windows->sub(1);
  QtLogCapture logs;
  struct Case {
    std::string method;
    nlohmann::ordered_json argument;
    nlohmann::ordered_json answer;
  };
  const std::vector<Case> cases = {
      {"get_screen_list", "",
       R"(["[{\"frame\":{\"l\":0.0,\"t\":0.0,\"r\":3840.0,\"b\":2160.0},\"visibleFrame\":{\"l\":0.0,\"t\":25.0,\"r\":3840.0,\"b\":2160.0},\"scaleFactor\":1.0}]"])"_json[0]},
      {"bump_mouse", {{"dx", 3}, {"dy", -4}}, true},
      {"bump_mouse", "no numbers", false},
      {"remote_window_coords", "1", "[]"},
      {"remote_window_coords", "not an id", nullptr},
      {"move_tab_to_new_window", "not,enough", nullptr},
      {"no_such_method", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.argument.dump());
    EXPECT_EQ(ask(sub, 0, c.method, c.argument), c.answer);
  }
  EXPECT_TRUE(logs.text().contains("call get_screen_list from window 1"));
  EXPECT_FALSE(logs.text().contains("call bump_mouse")) << "pointer moves are not logged";
  EXPECT_TRUE(logs.text().contains("move_tab_to_new_window: cannot read"));
  int bumps = 0;
  for (const auto& [method, time] : windows->hostCalls) bumps += method == "bumpMouse";
  EXPECT_EQ(bumps, 1);
  EXPECT_TRUE(manager().remoteDesktopWindows == std::vector<int64_t>{1}) << "an unreadable move opens nothing";
}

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
