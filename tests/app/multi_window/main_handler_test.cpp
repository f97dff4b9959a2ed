// What the main window answers to a sub-window's calls, asked from a real second engine by window id.
#include "asking_fixture.h"
#include "desktop/pages/main_window_handler.h"
#include "engine/plugins/screen_info.h"

namespace windows_test {
namespace {

using Json = nlohmann::ordered_json;

// Every test starts with the main window as 0 and a remote-desktop window for peer 111 as 1. The
// questions go from window 1 to window 0, which is where "from window 1" in the expected log lines
// comes from.
class MainHandlerTest : public AskingTest {
 protected:
  void SetUp() override {
    AskingTest::SetUp();
    openRemote("111");
    ASSERT_TRUE(windows->waitForSub(1));
  }
  // Dereferences without a check: a failed ASSERT in SetUp keeps the test body from running, so
  // window 1 was there when the body began.
  engine::Engine& sub() { return *windows->sub(1); }
  int hostCallsNamed(const std::string& name) {
    int count = 0;
    for (const auto& [method, time] : windows->hostCalls) count += method == name;
    return count;
  }
};

// The screen that WindowsTest sets up, written as edges and not as sizes: the visible part starts
// at 25 and is 2135 high, so its bottom is 25 + 2135 = 2160.
const char* kScreen =
    R"({"frame":{"l":0.0,"t":0.0,"r":3840.0,"b":2160.0},"visibleFrame":{"l":0.0,"t":25.0,"r":3840.0,"b":2160.0},"scaleFactor":1.0})";

TEST_F(MainHandlerTest, AnswersEachMethodAndFailsWronglyTypedArguments) {
  QtLogCapture logs;
  struct Case {
    std::string method;
    Json argument;
    Json answer;  // null: none, or the call failed
  };
  // A null answer stands both for a call that returns nothing and for one that failed; the log
  // checks after the loop tell some of them apart. In the text for move_tab_to_new_window the
  // window id is the first field and the window type the fourth.
  const std::vector<Case> cases = {
      {"get_window_info", "", kScreen},
      {"get_screen_list", "", std::string("[") + kScreen + "]"},
      {"bump_mouse", {{"dx", 3}, {"dy", -4}}, true},
      {"bump_mouse", {{"dx", 3}, {"dy", "4"}}, nullptr},
      {"bump_mouse", "no numbers", nullptr},
      {"remote_window_coords", "1", "[]"},
      {"remote_window_coords", "abc", nullptr},
      {"move_tab_to_new_window", "x,p,s,RemoteDesktop", nullptr},
      {"move_tab_to_new_window", "1,p,s,Window", nullptr},
      {"show", {{"id", "1"}}, nullptr},
      {"hide", Json::object(), nullptr},
      {"open_monitor_session", "{not json", nullptr},
      {"open_monitor_session", R"({"window_id":1,"peer_id":7,"display":0,"display_count":1,"window_type":1})", nullptr},
      {"no_such_method", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.argument.dump());
    EXPECT_EQ(ask(sub(), 0, c.method, c.argument), c.answer);
  }
  QString log = logs.text();
  EXPECT_TRUE(log.contains("[Main] call get_screen_list with args  from window 1"));
  EXPECT_TRUE(log.contains("[Main] call no_such_method with args  from window 1"));
  EXPECT_TRUE(log.contains("Failed to parse window id 'x,p,s,RemoteDesktop': "));
  // Each malformed text has one bad field, and only that field may be reported.
  EXPECT_FALSE(log.contains("Failed to parse window type 'x,p,s,RemoteDesktop'"));
  EXPECT_TRUE(log.contains("Failed to parse window type '1,p,s,Window': "));
  EXPECT_FALSE(log.contains("Failed to parse window id '1,p,s,Window'"));
  EXPECT_TRUE(log.contains("Failed to invoke show on window 0")) << "the caller learns of the failure";
  EXPECT_TRUE(log.contains("Failed to invoke open_monitor_session on window 0"));
  // Of the three bump_mouse cases only the one with two numbers may reach the host; dy given as
  // the text "4" is refused and not converted.
  EXPECT_EQ(hostCallsNamed("bumpMouse"), 1);
  EXPECT_EQ(manager().remoteDesktopWindows, std::vector<int64_t>{1}) << "nothing moved or opened";
  EXPECT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1})) << "the registry stays as it was";
}

TEST_F(MainHandlerTest, WindowInfoIsEmptyTextWhenTheScreenIsUnknown) {
  // The only screen now lies at 90000, far from the main window, so no screen can be named for it.
  // The list still reports that screen, and its edges are not divided by the scale: 90000 + 100
  // gives 90100 at a scale of 2.0.
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{90000, 0, 100, 100, 90000, 0, 100, 100, 2.0}});
  EXPECT_EQ(ask(sub(), 0, "get_window_info", ""), "");
  EXPECT_EQ(ask(sub(), 0, "get_screen_list", "").get<std::string>(),
            R"([{"frame":{"l":90000.0,"t":0.0,"r":90100.0,"b":100.0},"visibleFrame":{"l":90000.0,"t":0.0,"r":90100.0,"b":100.0},"scaleFactor":2.0}])");
}

TEST_F(MainHandlerTest, BumpsOfTheMouseAreNeverLogged) {
  QtLogCapture logs;
  for (int i = 0; i < 1000; ++i) ask(sub(), 0, "bump_mouse", {{"dx", 1}, {"dy", 1}});
  // The count shows that all the calls arrived, so the silence of the log is not due to calls that
  // got lost.
  EXPECT_EQ(hostCallsNamed("bumpMouse"), 1000);
  EXPECT_FALSE(logs.text().contains("bump_mouse"));
}

TEST_F(MainHandlerTest, ConnectOpensTheSessionWithThePasswordAndLogsItMasked) {
  // With tabs on, peer 222 would become a tab of window 1; with tabs off it gets window 2, whose
  // start parameters can be read.
  setTabs(false);
  QtLogCapture logs;
  Json request = {{"id", "222"},          {"isFileTransfer", false}, {"isViewCamera", false},
                  {"isTerminal", false},  {"isTcpTunneling", false}, {"isRDP", false},
                  {"password", "s3cret"}, {"isSharedPassword", true}, {"forceRelay", true},
                  {"connToken", "tok9"}};
  // A connect that works answers null as well, so success is read from the registry.
  EXPECT_EQ(ask(sub(), 0, "connect", request), nullptr);
  ASSERT_TRUE(Windows::waitFor([&] { return manager().remoteDesktopWindows.size() == 2; }));
  auto params = windows->subParams(2);
  EXPECT_EQ(params["id"], "222");
  EXPECT_EQ(params["password"], "s3cret");
  EXPECT_EQ(params["isSharedPassword"], true);
  EXPECT_EQ(params["forceRelay"], true);
  QString log = logs.text();
  EXPECT_TRUE(log.contains(R"("password":"***")"));
  EXPECT_TRUE(log.contains(R"("connToken":"***")"));
  EXPECT_FALSE(log.contains("s3cret"));
  EXPECT_FALSE(log.contains("tok9"));

  Json wrong = request;
  // A text in place of a flag must fail the whole call: the answer is again null, but the failure
  // is logged and no third window appears.
  wrong["isRDP"] = "no";
  EXPECT_EQ(ask(sub(), 0, "connect", wrong), nullptr);
  EXPECT_TRUE(logs.text().contains("Failed to invoke connect on window 0"));
  EXPECT_EQ(manager().remoteDesktopWindows.size(), 2u);
}

// Needs no window, as the function only turns arguments into text. A plain text comes back without
// added quotes, and a null password stays null, so the log still tells an unset secret from a
// masked one.
TEST(MainHandlerLog, ShowsTextAsItCameAndMasksOnlySecretsThatAreSet) {
  using desktop_home_page::loggedArguments;
  EXPECT_EQ(loggedArguments("1,p,s,RemoteDesktop"), "1,p,s,RemoteDesktop");
  EXPECT_EQ(loggedArguments({{"id", "9"}, {"password", nullptr}, {"connToken", "t"}}),
            R"({"id":"9","password":null,"connToken":"***"})");
  EXPECT_EQ(loggedArguments({{"dx", 1}}), R"({"dx":1})");
}

}  // namespace
}  // namespace windows_test
