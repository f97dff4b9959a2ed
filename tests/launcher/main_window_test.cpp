/*
 * Runs the launcher's window, delegate and main interface against the fake core, and checks the
 * order of start-up, the registered plugins, visibility, sub-windows and the ways the application
 * ends. Requests from App go through callApp, which pumps the loop until the reply is there.
 * Whether the application ended by itself is read from the exit code of loopResult. Tests that set
 * a delegate on the shared application replace it again before they finish.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "app_delegate.h"
#include "appkit/application.h"
#include "appkit/window.h"
#include "engine/engine.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/window_manager_plugin.h"
#include "fake_core.h"
#include "host_channel.h"
#include "main_interface.h"
#include "main_window.h"
#include "qt_test_support.h"

using namespace launcher;
using test_support::pumpUntil;

namespace {

// Compared as a whole list, so the order of registration is part of the expectation, not just the
// names.
const std::vector<std::string> kMainPlugins = {
    "KestrioPlugin",       "DropTargetPlugin",          "MultiWindowPlugin", "DeviceInfoPlugin",
    "FilePickerPlugin",    "CustomCursorPlugin",        "PackageInfoPlugin", "PathsPlugin",
    "ScreenListPlugin",    "LocalDatabasePlugin",       "TextureRgbaRendererPlugin",
    "DeepLinksPlugin",     "UrlLauncherPlugin",         "VideoPlayerPlugin", "WakeLockPlugin",
    "WindowManagerPlugin", "WindowSizePlugin"};

// Lacks the main window's MultiWindowPlugin, ScreenListPlugin, VideoPlayerPlugin and
// WindowManagerPlugin. The order differs too: the file picker comes last here.
const std::vector<std::string> kSubWindowPlugins = {
    "KestrioPlugin",   "DropTargetPlugin", "DeviceInfoPlugin", "CustomCursorPlugin",
    "PackageInfoPlugin", "PathsPlugin",    "LocalDatabasePlugin", "DeepLinksPlugin",
    "UrlLauncherPlugin", "WakeLockPlugin", "WindowSizePlugin",  "TextureRgbaRendererPlugin",
    "FilePickerPlugin"};

// Sends a request on the given channel from App's side of an engine. Without a reply it records a
// failure and returns a default one, so callers can read the value in any case.
engine::MethodReply callApp(engine::Engine& e, const char* channel, const std::string& method,
                            engine::EncodableValue args = {}) {
  std::optional<engine::MethodReply> reply;
  engine::MethodChannel(e.appMessenger(), channel).invokeMethod(method, args, [&](engine::MethodReply r) { reply = r; });
  EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); })) << method;
  return reply.value_or(engine::MethodReply{});
}

// Runs the application loop until the timer ends it with 7, or a termination of the application with 0.
int loopResult(int ms) {
  // Local to the call, so if a termination ends the loop first, the timer goes away and cannot end
  // a later loop.
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  timer.start(ms);
  return QCoreApplication::exec();
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureQtApp();
    // The counters belong to the process, so calls from an earlier test would otherwise be counted
    // here.
    fake_core::calls() = {};
  }
};

TEST_F(MainWindowTest, SetUpCallsTheCoreFirstThenHostsTheEngineWithItsPlugins) {
  MainWindow window(QRect(40, 50, 900, 600));
  window.awakeFromNib();
  EXPECT_EQ(fake_core::calls().coreMain, 1);
  // Zero shows that the core was called before the engine view was created; -1 would mean it was
  // not called.
  EXPECT_EQ(fake_core::calls().viewsAtCoreMain, 0);
  // Installing the engine's view as content must leave the frame the window was made with.
  EXPECT_EQ(window.frame(), QRect(40, 50, 900, 600));
  ASSERT_TRUE(window.contentViewController());
  EXPECT_EQ(window.contentViewController()->registeredPluginNames(), kMainPlugins);
  EXPECT_EQ(window.contentView(), window.contentViewController()->view());
}

TEST_F(MainWindowTest, EveryOrderingRunsTheHiddenAtLaunchHook) {
  MainWindow window(QRect(40, 50, 900, 600));
  window.awakeFromNib();
  // This first request to show the window is held back. After App's waitUntilReadyToShow, the same
  // call makes it visible.
  window.orderFront();
  EXPECT_FALSE(window.isVisible()) << "App has not said it is ready to show";
  callApp(window.contentViewController()->engine(), engine::channels::kWindowManager, "waitUntilReadyToShow",
          engine::EncodableMap{});
  window.orderFront();
  EXPECT_TRUE(window.isVisible());
  window.orderOut();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, SubWindowsGetTheHostChannelElevenPluginsAndTheFilePicker) {
  MainWindow window(QRect(40, 50, 900, 600));
  window.awakeFromNib();
  auto id = callApp(window.contentViewController()->engine(), engine::channels::kMultiWindow, "createWindow",
                    R"({"type":2})").value.asInt();
  // The id is optional, so it is checked before it is used to look up the sub-window's controller.
  ASSERT_TRUE(id);
  engine::ViewController* sub = engine::MultiWindowPlugin::controllerOf(*id);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->registeredPluginNames(), kSubWindowPlugins);
  // The theme method acts on the sub-window, which it finds through the registrar's view.
  auto reply = callApp(sub->engine(), kHostChannelName, "setWindowTheme", engine::makeMap({{"themeName", "dark"}}));
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(appkit::windowAppearance(*sub->view()->window()), appkit::Appearance::darkAqua);
  // The main window keeps its light look, so the call reached only the window of the engine that
  // sent it.
  EXPECT_EQ(window.appearance(), appkit::Appearance::aqua);
}

TEST_F(MainWindowTest, UntitledFileReachesTheCoreOnlyAfterLaunch) {
  AppDelegate delegate;
  auto& app = appkit::Application::shared();
  // Before launch has finished the delegate still answers true, but the core is not told.
  EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile(app));
  EXPECT_EQ(fake_core::calls().untitledFile, 0);
  // The delegate is a local object, so the earlier one has to be put back before this test
  // returns.
  appkit::ApplicationDelegate* previous = app.delegate();
  app.setDelegate(&delegate);
  app.finishLaunching();
  EXPECT_TRUE(delegate.launched());
  EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile(app));
  EXPECT_TRUE(delegate.applicationShouldOpenUntitledFile(app));
  EXPECT_EQ(fake_core::calls().untitledFile, 2);
  app.reopen();  // no window shows
  EXPECT_EQ(fake_core::calls().untitledFile, 3);
  app.setDelegate(previous);
}

TEST_F(MainWindowTest, ClosingTheLastWindowLeavesTheApplicationRunning) {
  auto& app = appkit::Application::shared();
  // A QPointer becomes null when the window is destroyed, which the check after the loop relies
  // on.
  QPointer<MainWindow> window = loadMainInterface(app).window;
  app.finishLaunching();
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  callApp(window->contentViewController()->engine(), engine::channels::kWindowManager, "waitUntilReadyToShow",
          engine::EncodableMap{});
  // The window has to be visible first, or its closing would not be that of the last open window.
  window->orderFront();
  ASSERT_TRUE(window->isVisible());
  // Closes the window 20 ms into a loop of 150 ms. The result 7 means that the timer ended the
  // loop and the closing did not.
  QTimer::singleShot(20, window, [window] { window->close(); });
  EXPECT_EQ(loopResult(150), 7);
  EXPECT_FALSE(window) << "the window goes with the end of the loop";
  app.setDelegate(nullptr);
}

TEST_F(MainWindowTest, TerminateFromTheUiEndsTheApplication) {
  auto& app = appkit::Application::shared();
  QPointer<MainWindow> window = loadMainInterface(app).window;
  // Sent without waiting for a reply, so the request is handled inside the loop below; 0 means it
  // ended the loop before the 1000 ms were over.
  engine::MethodChannel(window->contentViewController()->engine().appMessenger(), kHostChannelName)
      .invokeMethod("terminate");
  EXPECT_EQ(loopResult(1000), 0);
  app.setDelegate(nullptr);
}

}  // namespace
