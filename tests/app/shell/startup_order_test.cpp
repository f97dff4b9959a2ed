/*
 * Launches windows of several kinds through startWindow and checks what their start-up did and
 * what state it left the window in. Two logs feed the checks: the core calls, read through argsOf
 * and coreCallNames, and the services noted in a Recorder; merged joins both into one sequence.
 * Start-up goes on while the event loop runs, so a test pumps until a late call of its path shows
 * up and reads the logs after that. Scripted core answers have to be in place before startWindow.
 */
#include <algorithm>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <set>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/state_model.h"
#include "utils/cm_window.h"
#include "utils/launch_state.h"
#include "shell_fixture.h"

using namespace shell_test;

namespace {

// The recorded services placed among the first calls of the named core operations.
std::vector<std::string> merged(const Recorder& recorder, const std::set<std::string>& operations) {
  // All core calls are numbered, also those not asked for, because the number behind the '@' of a
  // service refers to the same count.
  std::vector<std::string> names = coreCallNames();
  std::vector<std::pair<size_t, std::string>> entries;
  std::set<std::string> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    // A core call at index i gets position i + 1, so a service stamped 3 lands after the third
    // call and before the fourth. A repeated operation counts only where it came first.
    if (operations.count(names[i]) && seen.insert(names[i]).second) entries.emplace_back(i + 1, names[i]);
  }
  for (const auto& s : recorder.services) {
    // Searching from the right takes the last '@', so the name in front of it may contain one
    // itself.
    size_t at = s.rfind('@');
    entries.emplace_back(std::stoul(s.substr(at + 1)), "service:" + s.substr(0, at));
  }
  // Core entries were added before the services and the sort is stable: at equal positions the
  // core call comes first, and services with one stamp keep the order in which they were recorded.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& e : entries) out.push_back(e.second);
  return out;
}

class StartupOrderTest : public ShellTest {};

TEST_F(StartupOrderTest, MainWindowStartsInItsOrder) {
  // Declared before the window and so destroyed after it, as start-up writes into it.
  Recorder recorder;
  auto w = startWindow({}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("is_incoming_only").empty(); }));
  // A service that runs late still gets into the log here and would show up as an extra entry in
  // the comparison.
  test_support::pumpFor(std::chrono::milliseconds(50));
  std::vector<std::string> expected = {
      "start_global_event_stream", "main_device_id", "main_device_name", "main_init", "main_get_local_option", "is_custom_client", "main_check_connect_status", "service:startService",
      "plugin_sync_ui", "plugin_list_reload", "service:abModelLoadCache", "service:groupModelLoadCache",
      "service:refreshCurrentUser", "main_get_app_name_sync", "service:desktopTabPage", "main_get_buildin_option",
      "service:restoreWindowPosition", "service:initUniLinks", "service:handleUriLink",
      "service:registerActiveWindow", "is_incoming_only"};
  // The filter is taken from the expected list itself, so an unlisted core call does not matter,
  // while an unlisted service makes the comparison fail: merged keeps all services.
  std::set<std::string> operations;
  for (const auto& e : expected) {
    if (e.rfind("service:", 0) != 0) operations.insert(e);
  }
  EXPECT_EQ(merged(recorder, operations), expected);
  EXPECT_EQ(argsOf("plugin_sync_ui").at(0)[0], "main");
  EXPECT_EQ(argsOf("main_get_buildin_option").at(0)[0], "main-window-always-on-top");
  // The window's session object reads its peer tab options first; the theme follows.
  std::vector<std::string> localOptions;
  for (const auto& args : argsOf("main_get_local_option")) localOptions.push_back(args[0]);
  // Only the presence of the option is checked, as its place among the other options read is left
  // open.
  EXPECT_NE(std::find(localOptions.begin(), localOptions.end(), "theme"), localOptions.end());
  EXPECT_TRUE(w->window->isVisible());
  EXPECT_EQ(w->window->windowOpacity(), 1.0);
  EXPECT_FALSE(w->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w->window->windowTitle().toStdString(), common::appName(w->engine()));
  EXPECT_FALSE(common::appName(w->engine()).empty());
}

TEST_F(StartupOrderTest, AHandledLaunchLinkKeepsTheMainWindowHidden) {
  Recorder recorder;
  // Set before the window starts, because the link is offered to the recorder during start-up.
  recorder.handleLink = true;
  auto w = startWindow({"--connect", "123456789"}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("is_incoming_only").empty(); }));
  EXPECT_TRUE(recorder.saw("handleUriLink"));
  // In the usual order registerActiveWindow comes before is_incoming_only, so after the wait above
  // its absence means it was skipped and not merely late.
  EXPECT_FALSE(recorder.saw("registerActiveWindow"));
  EXPECT_FALSE(w->window->isVisible());
}

TEST_F(StartupOrderTest, SubWindowRunsTheEnvironmentStartUpFirst) {
  Recorder recorder;
  // The arguments are the marker, the window's id and a JSON text with its type and peer; type 2
  // leads to the sessionScreen service.
  auto w = startWindow({"multi_window", "2", R"({"type":2,"id":"1"})"}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("restoreWindowPosition"); }));
  auto order = merged(recorder, {"start_global_event_stream", "main_init", "main_get_local_option"});
  EXPECT_EQ(order, (std::vector<std::string>{"start_global_event_stream", "main_init",
                                             "main_get_local_option", "service:sessionScreen",
                                             "service:restoreWindowPosition"}));
  // These two operations are not in the set given to merged, so its result could not reveal them
  // and the log is asked directly.
  EXPECT_TRUE(argsOf("main_check_connect_status").empty());
  EXPECT_TRUE(argsOf("is_custom_client").empty()) << "no update check outside the main window";
}

TEST_F(StartupOrderTest, ConnectionManagerWindowIsSmallAtTheTopRightAndOnTop) {
  // Time stands still, so the host model's poll does not hide the empty window before it is looked at.
  engine::ManualClock clock;
  Recorder recorder;
  auto w = startWindow({"--cm"}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("listenUniLinks"); }));
  test_support::pumpFor(std::chrono::milliseconds(50));
  // The wait only expects, so after a timeout the separate checks below still run and tell which
  // condition was not met.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    return w->window->isVisible() && !argsOf("cm_get_config").empty() && !argsOf("main_hide_dock").empty() &&
           !argsOf("cm_init").empty();
  }));
  EXPECT_EQ(argsOf("cm_get_config").at(0)[0], "hide_cm");
  EXPECT_FALSE(argsOf("main_hide_dock").empty());
  EXPECT_TRUE(argsOf("cm_init").size() == 1) << "the core knows it runs the connection manager";
  EXPECT_TRUE(w->window->isVisible());
  EXPECT_EQ(w->window->size(), QSize(300, 490));
  QRect area = w->window->screen()->availableGeometry();
  // Both rectangles are in screen coordinates: the frame includes the window's title bar, and the
  // available area leaves out the room the system reserves, such as the menu bar.
  EXPECT_EQ(w->window->frameGeometry().topRight(), area.topRight());
  EXPECT_TRUE(w->window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w->window->windowOpacity(), 1.0);
  EXPECT_EQ(w->window->minimumSize(), w->window->maximumSize()) << "not resizable";
  EXPECT_TRUE(utils::launchState(w->engine()).cmWindowPrepared);
}

TEST_F(StartupOrderTest, ConnectionManagerHiddenAtStartStaysHidden) {
  // The answer belongs to the operation and not to its argument; start-up asks it for "hide_cm",
  // so "true" means hidden. It has to be scripted before the window starts.
  control::script("cm_get_config", kestrio::standin::Answer{"true"});
  Recorder recorder;
  auto w = startWindow({"--cm"}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("listenUniLinks"); }));
  EXPECT_TRUE(recorder.cmHiddenAtStart);
  EXPECT_FALSE(w->window->isVisible());
  EXPECT_EQ(w->window->windowOpacity(), 0.0);
  // Preparing the window and showing it are separate: the flag is set although nothing was shown.
  EXPECT_TRUE(utils::launchState(w->engine()).cmWindowPrepared);
}

// Closing the connection manager hides it; the process keeps running and shows it again later.
TEST_F(StartupOrderTest, ClosingTheConnectionManagerHidesItForTheNextClient) {
  // Time stands still, so the host model's poll of the empty list does not hide the window shown again.
  engine::ManualClock clock;
  Recorder recorder;
  auto w = startWindow({"--cm"}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("listenUniLinks"); }));
  ASSERT_TRUE(w->window->isVisible());
  // QWidget::close returns false when the close event was not accepted. The hiding follows later,
  // which is why the next step pumps for it.
  EXPECT_FALSE(w->window->close()) << "the system does not close it by itself";
  ASSERT_TRUE(test_support::pumpUntil([&] { return !w->window->isVisible(); }));
  EXPECT_EQ(w->window->windowOpacity(), 0.0);
  // The engine still counts as the connection manager after the close, so the same window can be
  // shown again.
  EXPECT_EQ(utils::launchState(w->engine()).currentDesktopType, consts::DesktopType::cm);

  ASSERT_TRUE(test_support::runTask(utils::showCmWindow(w->engine(), false)));
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(w->window->isVisible());
  EXPECT_EQ(w->window->windowOpacity(), 1.0);
}

// A start-up cut short by a failing core call still opens the window, showing the error's text.
TEST_F(StartupOrderTest, AFailedStartUpShowsTheWindowWithTheError) {
  control::script("main_check_connect_status", kestrio::standin::Failure{"9", "no core here", nullptr});
  Recorder recorder;
  auto w = startWindow({}, recorder);
  QLabel* error = nullptr;
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // Looked up anew in each round, since the root widget may not exist yet and the label comes
    // only after the failure.
    QWidget* root = w->engine().rootWidget();
    error = root ? root->findChild<QLabel*>("startupError") : nullptr;
    return error && w->window->isVisible();
  }));
  EXPECT_TRUE(error->text().contains("no core here")) << error->text().toStdString();
  // In the usual order this service comes after the failing call, so its absence shows that
  // start-up stopped there.
  EXPECT_FALSE(recorder.saw("desktopTabPage"));
}

TEST_F(StartupOrderTest, UpdateEventSetsTheUpdateAddress) {
  Recorder recorder;
  auto w = startWindow({}, recorder);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("is_incoming_only").empty(); }));
  // The events are pushed only after the core was asked for the address, which happens later than
  // the rest of start-up and so gets a longer limit.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("main_get_software_update_url").empty(); },
                                      std::chrono::milliseconds(3000)));
  // A url that is no string comes first: it must not keep the handler from taking the valid event
  // that follows.
  control::pushGlobalEvent("main", R"({"name":"check_software_update_finish","url":5})");
  control::pushGlobalEvent("main", R"({"name":"check_software_update_finish","url":"https://example.com/new"})");
  ASSERT_TRUE(test_support::pumpUntil(
      [&] { return state_model::stateGlobal(w->engine()).updateUrl.get() == "https://example.com/new"; }));
}

}  // namespace
