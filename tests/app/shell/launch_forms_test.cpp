/*
 * Starts a window for each form of launch arguments and checks which start-up it leads to: main
 * window, connection manager, installer, session window or nothing. Each case resets the core's
 * record and takes a new recorder, so counts and recorded names belong to that case alone.
 * Start-up happens on later turns of the event loop, so the tests pump it, either until the
 * expected root view is recorded or, where nothing may start, for a fixed time.
 */
#include "engine/engine.h"
#include "models/state_model.h"
#include "utils/launch_state.h"
#include "shell_fixture.h"

using namespace shell_test;
using consts::DesktopType;

namespace {

struct LaunchCase {
  const char* name;
  QStringList args;
  // Empty when the launch sets no desktop type, as in the installer case.
  std::optional<DesktopType> desktopType;
  const char* streamArgument;  // the application type the core's event stream was opened for
  const char* rootService;     // the root view that was built
};

class LaunchFormsTest : public ShellTest {};

TEST_F(LaunchFormsTest, EachFormReachesItsStartUp) {
  // Position decides between the forms. --cm and multi_window count only as the first argument,
  // while --install is found at a later place too, but gives way to a leading --cm.
  std::vector<LaunchCase> cases = {
      {"no argument", {}, DesktopType::main, "main", "desktopTabPage"},
      {"--cm first", {"--cm"}, DesktopType::cm, "cm", "desktopServerPage"},
      {"--cm not first", {"--x", "--cm"}, DesktopType::main, "main", "desktopTabPage"},
      {"--install anywhere", {"--connect", "123", "--install"}, std::nullopt, "main", "installPage"},
      {"--install after --cm", {"--cm", "--install"}, DesktopType::cm, "cm", "desktopServerPage"},
      {"multi_window not first", {"x", "multi_window", "2", R"({"type":1})"}, DesktopType::main, "main", "desktopTabPage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control::reset();
    // Declared before the window so that it is destroyed after it; the installed services keep a
    // pointer to it.
    Recorder recorder;
    auto w = startWindow(c.args, recorder);
    ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw(c.rootService); }));
    EXPECT_EQ(utils::launchState(w->engine()).currentDesktopType, c.desktopType);
    EXPECT_EQ(utils::launchState(w->engine()).kBootArgs, c.args);
    ASSERT_EQ(argsOf("start_global_event_stream").size(), 1u);
    EXPECT_EQ(argsOf("start_global_event_stream")[0][0], c.streamArgument);
    EXPECT_NE(w->engine().rootWidget(), nullptr);
    // -1 is the window id of a window that was not started as a sub-window.
    EXPECT_EQ(state_model::stateGlobal(w->engine()).windowId, -1);
    // Gives work that follows the root view time to run while the window and recorder still exist.
    test_support::pumpFor(std::chrono::milliseconds(50));
  }
}

TEST_F(LaunchFormsTest, SubWindowsGetTheirKindIdAndArguments) {
  struct SubCase {
    int type;
    DesktopType desktopType;
    const char* appType;
    const char* stream;
  };
  // Only the remote kind adds its window id to the stream name, giving "remote,7"; the other four
  // use the bare application type.
  for (const auto& c : std::vector<SubCase>{{1, DesktopType::remote, "remote", "remote,7"},
                                            {2, DesktopType::fileTransfer, "file transfer", "file transfer"},
                                            {3, DesktopType::viewCamera, "view camera", "view camera"},
                                            {4, DesktopType::portForward, "port forward", "port forward"},
                                            {5, DesktopType::terminal, "terminal", "terminal"}}) {
    SCOPED_TRACE(c.appType);
    control::reset();
    Recorder recorder;
    std::string json = R"({"type":)" + std::to_string(c.type) + R"(,"id":"123456789"})";
    auto w = startWindow({"multi_window", "7", QString::fromStdString(json)}, recorder);
    ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("sessionScreen"); }));
    EXPECT_EQ(recorder.sessionAppType, c.appType);
    // The JSON holds just type and id. The 7 comes from the second launch argument and is put into
    // the parameters during start-up.
    EXPECT_EQ(recorder.sessionParams["windowId"], 7);
    EXPECT_EQ(recorder.sessionParams["id"], "123456789");
    EXPECT_EQ(recorder.sessionParams["type"], c.type);
    EXPECT_EQ(utils::launchState(w->engine()).currentDesktopType, c.desktopType);
    EXPECT_EQ(utils::launchState(w->engine()).currentWindowId, 7);
    EXPECT_EQ(utils::launchState(w->engine()).currentWindowType, consts::windowTypeFromIndex(c.type));
    EXPECT_EQ(state_model::stateGlobal(w->engine()).windowId, 7);
    EXPECT_EQ(argsOf("start_global_event_stream").at(0)[0], c.stream);
    test_support::pumpFor(std::chrono::milliseconds(50));
  }
}

TEST_F(LaunchFormsTest, MainAndUnknownWindowTypesStartNothing) {
  // Numbers 1 to 5 open a session window. 0 is the main window's type, -1 and 6 lie outside the
  // range, "1" is a string instead of a number, and the last two are not JSON.
  for (const char* json : {R"({"type":0})", R"({"type":-1})", R"({"type":6})", R"({"type":"1"})", "", "not json"}) {
    SCOPED_TRACE(json);
    control::reset();
    Recorder recorder;
    auto w = startWindow({"multi_window", "4", json}, recorder);
    // No event marks that nothing happened, so the test waits a fixed time and then looks for
    // traces.
    test_support::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(w->engine().rootWidget(), nullptr);
    EXPECT_TRUE(recorder.services.empty());
    EXPECT_TRUE(control::calls().empty()) << "no start-up, no core binding";
    // The id is taken over even when the type is unusable, so it is 4 here and not -1.
    EXPECT_EQ(state_model::stateGlobal(w->engine()).windowId, 4);
    EXPECT_FALSE(utils::launchState(w->engine()).currentDesktopType.has_value());
  }
}

TEST_F(LaunchFormsTest, AWindowIdThatIsNotANumberStartsNothing) {
  // The whole text has to be an integer: "7x" is not cut down to 7, nor "1.5" to 1. The type is a
  // valid one, so the id alone stops the start.
  for (const char* id : {"abc", "", "7x", "1.5"}) {
    SCOPED_TRACE(id);
    control::reset();
    Recorder recorder;
    auto w = startWindow({"multi_window", id, R"({"type":1})"}, recorder);
    test_support::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(w->engine().rootWidget(), nullptr);
    EXPECT_TRUE(recorder.services.empty());
    EXPECT_TRUE(control::calls().empty()) << "no start-up, no core binding";
    EXPECT_FALSE(utils::launchState(w->engine()).currentWindowId.has_value());
    EXPECT_EQ(state_model::stateGlobal(w->engine()).windowId, -1);
  }
}

}  // namespace
