/*
 * Drives the desktop plug-ins through their channels and checks the replies, the real widgets, or
 * both. The fixture puts a ViewController's view into a plain window; a test then registers the
 * plug-ins it needs and calls them through callApp, which runs the Qt loop until the answer is
 * there. Window events travel the other way, from the widget through the plug-in to a call handler
 * the test sets on App's side of the channel. The multi-window tests also lean on static functions
 * of MultiWindowPlugin that look windows up by id across engines, so windows and callbacks left
 * over from one test could show up in the next.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/plugins/device_info_plugin.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/package_info_plugin.h"
#include "engine/plugins/paths_plugin.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/plugins/screen_list_plugin.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "engine/view_controller.h"
#include "qt_test_support.h"

using namespace engine;
using test_support::pumpUntil;

namespace {

// Calls a plug-in from the App side of an engine and waits for the answer.
MethodReply callApp(Engine& engine, const char* channel, const std::string& method, EncodableValue args = {}) {
  // Stays empty until the callback runs, which tells a missing answer from an error reply. When
  // the wait runs out, the failure names the method and the caller goes on with a default
  // MethodReply.
  std::optional<MethodReply> reply;
  MethodChannel(engine.appMessenger(), channel).invokeMethod(method, std::move(args), [&](MethodReply r) { reply = r; });
  EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); })) << method;
  return reply.value_or(MethodReply{});
}

// Gives each test a new controller whose view sits in a top-level window of 400 by 300. No plug-in
// is registered here, so a test sees only those it adds itself. The suites below are aliases of
// this class: they differ in the name reported, not in the set-up.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets can be made only once the application exists, so this comes before the controller
    // and the window.
    test_support::ensureQtApp();
    controller = std::make_unique<ViewController>(QStringList{}, nullptr);
    window = new QWidget;
    auto layout = new QVBoxLayout(window);
    layout->addWidget(controller->view());
    window->setGeometry(100, 100, 400, 300);
  }
  void TearDown() override {
    // The window takes its child widgets with it, the view among them, while the controller is
    // still alive; the controller's end therefore has to cope with a view that went first.
    delete window;
    controller.reset();
  }
  Engine& engine() { return controller->engine(); }
  std::unique_ptr<ViewController> controller;
  QWidget* window = nullptr;
};

using WindowManagerTest = WindowFixture;

// Each setting goes in through the channel and is read back from the widget or through the
// matching getter. Numbers are sent as doubles and as integers in turn, while getSize answers
// doubles: 300.0 and 490 go in, 300.0 and 490.0 come out.
TEST_F(WindowManagerTest, SizePositionOpacityStackingAndVisibility) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  const char* ch = channels::kWindowManager;
  EXPECT_TRUE(callApp(engine(), ch, "setSize", makeMap({{"width", 300.0}, {"height", 490}})).ok());
  EXPECT_EQ(window->size(), QSize(300, 490));
  EXPECT_EQ(callApp(engine(), ch, "getSize").value, makeMap({{"width", 300.0}, {"height", 490.0}}));
  callApp(engine(), ch, "setPosition", makeMap({{"x", 20}, {"y", 30}}));
  EXPECT_EQ(window->pos(), QPoint(20, 30));
  // Full transparency is not the same as hidden: isVisible() below follows show and hide, whatever
  // the opacity.
  callApp(engine(), ch, "setOpacity", makeMap({{"opacity", 0.0}}));
  EXPECT_EQ(callApp(engine(), ch, "getOpacity").value, EncodableValue(0.0));
  callApp(engine(), ch, "setAlwaysOnTop", makeMap({{"isAlwaysOnTop", true}}));
  EXPECT_EQ(callApp(engine(), ch, "isAlwaysOnTop").value, EncodableValue(true));
  callApp(engine(), ch, "show");
  EXPECT_TRUE(window->isVisible());
  callApp(engine(), ch, "hide");
  EXPECT_FALSE(window->isVisible());
  // The window was hidden just before, so focus has to show it too.
  callApp(engine(), ch, "focus");
  EXPECT_TRUE(window->isVisible());
  // An unknown method still gets an answer; without one callApp would wait until its time limit.
  EXPECT_EQ(callApp(engine(), ch, "noSuchMethod").kind, MethodReply::Kind::notImplemented);
}

TEST_F(WindowManagerTest, NotResizableKeepsItsSize) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  callApp(engine(), channels::kWindowManager, "setResizable", makeMap({{"isResizable", false}}));
  // A fixed size is held by equal bounds. QWidget clamps a resize to them, so setSize has to move
  // both: with bounds left at 400 by 300, a request for 250 by 200 would change nothing.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(callApp(engine(), channels::kWindowManager, "isResizable").value, EncodableValue(false));
  callApp(engine(), channels::kWindowManager, "setSize", makeMap({{"width", 250}, {"height", 200}}));
  EXPECT_EQ(window->size(), QSize(250, 200));
  EXPECT_EQ(window->minimumSize(), QSize(250, 200));
}

TEST_F(WindowManagerTest, PreventedCloseStaysOpenAndTellsApp) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  auto heard = std::make_shared<std::vector<std::string>>();  // events may come after the test
  MethodChannel(engine().appMessenger(), channels::kWindowManager)
      .setMethodCallHandler([heard](const MethodCall& call, MethodResult r) {
        // Method and event name are joined, so the check for "onWindowEvent:close" covers both. A
        // call without an eventName is answered but not recorded.
        if (auto name = call.arguments.find("eventName")) heard->push_back(call.method + ":" + *name->asString());
        r.success();
      });
  std::vector<std::string>& events = *heard;
  callApp(engine(), channels::kWindowManager, "setPreventClose", makeMap({{"isPreventClose", true}}));
  window->show();
  // Showing the window causes events of its own. They get time to arrive and are then dropped, so
  // that the count below covers the close alone.
  test_support::pumpFor(std::chrono::milliseconds(20));
  events.clear();
  // QWidget::close() answers false when the close event was ignored, which is how the plug-in's
  // refusal shows here.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  // Moves and focus changes of a busy machine may still come in.
  ASSERT_TRUE(pumpUntil([&] { return std::count(events.begin(), events.end(), "onWindowEvent:close") == 1; }));
}

// The window's state changes in the order App hears them, without moves, resizes and focus changes.
std::vector<std::string> stateEvents(const std::vector<std::string>& events) {
  std::vector<std::string> kept;
  for (const auto& e : events) {
    // Filters by exclusion, so an unexpected state event stays in the list and breaks the
    // comparison: move, maximize, resize becomes maximize alone.
    if (e != "move" && e != "resize" && e != "focus" && e != "blur") kept.push_back(e);
  }
  return kept;
}

// One call and the exact list of state events it has to cause, no more and no fewer.
struct WindowStep {
  const char* method;
  EncodableValue arguments;
  std::vector<std::string> heard;
};

// Shared by the tests of the main window and of a sub-window. The order counts, as each step
// starts from the state the one before left. Full screen is entered once from a normal window and
// once from a maximized one, where no unmaximize may be heard, and the last step minimizes out of
// full screen without a leave-full-screen. Calls without arguments carry an empty map, not a null
// value, because the sub-window test adds to that map.
const std::vector<WindowStep>& windowSteps() {
  static const std::vector<WindowStep> steps = {
      {"maximize", EncodableMap{}, {"maximize"}},
      {"unmaximize", EncodableMap{}, {"unmaximize"}},
      {"setFullScreen", makeMap({{"isFullScreen", true}}), {"enter-full-screen"}},
      {"setFullScreen", makeMap({{"isFullScreen", false}}), {"leave-full-screen"}},
      {"maximize", EncodableMap{}, {"maximize"}},
      {"setFullScreen", makeMap({{"isFullScreen", true}}), {"enter-full-screen"}},
      {"minimize", EncodableMap{}, {"minimize"}},
  };
  return steps;
}

TEST_F(WindowManagerTest, WindowEventsReachApp) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  auto heard = std::make_shared<std::vector<std::string>>();  // events may come after the test
  MethodChannel(engine().appMessenger(), channels::kWindowManager)
      .setMethodCallHandler([heard](const MethodCall& call, MethodResult r) {
        if (auto name = call.arguments.find("eventName")) heard->push_back(*name->asString());
        r.success();
      });
  std::vector<std::string>& events = *heard;
  callApp(engine(), channels::kWindowManager, "show");
  ASSERT_TRUE(pumpUntil([&] { return window->isVisible(); }));
  for (const auto& step : windowSteps()) {
    // Dropping the earlier events ties what is heard next to this step alone.
    events.clear();
    callApp(engine(), channels::kWindowManager, step.method, step.arguments);
    // Gives surplus events time to come in. pumpUntil alone would stop at the first moment the
    // list matches and miss an extra event right behind it.
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(pumpUntil([&] { return stateEvents(events) == step.heard; })) << step.method;
    // Repeats the comparison because a failed EXPECT_EQ prints both lists, where the wait above
    // reports only that it failed.
    EXPECT_EQ(stateEvents(events), step.heard) << step.method;
  }
  events.clear();
  // The offset makes the position differ, since Qt sends no move event for an unchanged one. The
  // check reads the raw list because stateEvents leaves moves out.
  window->move(window->pos() + QPoint(5, 5));
  ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events.back(), "move");
  // The offscreen platform moves no windows with the pointer; the answer says so.
  EXPECT_EQ(callApp(engine(), channels::kWindowManager, "startDragging").value, EncodableValue(false));
}

TEST_F(WindowManagerTest, HiddenAtLaunchUntilReadyToShow) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  window->show();
  // App has not said it is ready yet, so the window just shown is hidden again.
  WindowManagerPlugin::hiddenWindowAtLaunch(*window);
  EXPECT_FALSE(window->isVisible());
  test_support::pumpFor(std::chrono::milliseconds(20));
  // Ends the hold and hands over the options to apply, which the checks on size and stacking below
  // read back from the widget.
  callApp(engine(), channels::kWindowManager, "waitUntilReadyToShow",
          makeMap({{"width", 320}, {"height", 200}, {"alwaysOnTop", true}}));
  // The same two calls as at the start, but after the ready call the window stays visible.
  window->show();
  WindowManagerPlugin::hiddenWindowAtLaunch(*window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->size(), QSize(320, 200));
}

// A shown window: its frame is known (a hidden one takes the decoration of the windows seen before).
TEST_F(WindowManagerTest, TopRightAlignmentTouchesTheScreenCorner) {
  registerPlugin<WindowManagerPlugin>(controller->registrarForPlugin(WindowManagerPlugin::kName));
  window->show();
  callApp(engine(), channels::kWindowManager, "setSize", makeMap({{"width", 300}, {"height", 490}}));
  callApp(engine(), channels::kWindowManager, "setAlignment", makeMap({{"alignment", "topRight"}}));
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Compares the frame, not the content, so the title bar counts as part of the window. QRect's
  // right edge is the last pixel inside: in an area 800 wide from x 0, a frame 300 wide has to
  // start at 500 for both edges to be 799.
  EXPECT_EQ(window->frameGeometry().topRight(), area.topRight());
}

using InformationPluginsTest = WindowFixture;

// Registers four plug-ins on one engine; each answers on a channel of its own.
TEST_F(InformationPluginsTest, ScreensDeviceAndPackageAndPaths) {
  registerPlugin<ScreenListPlugin>(controller->registrarForPlugin(ScreenListPlugin::kName));
  registerPlugin<DeviceInfoPlugin>(controller->registrarForPlugin(DeviceInfoPlugin::kName));
  registerPlugin<PackageInfoPlugin>(controller->registrarForPlugin(PackageInfoPlugin::kName));
  registerPlugin<PathsPlugin>(controller->registrarForPlugin(PathsPlugin::kName));

  auto displays = callApp(engine(), channels::kScreenList, "getAllDisplays").value;
  ASSERT_TRUE(displays.asList());
  EXPECT_EQ(displays.asList()->size(), size_t(QGuiApplication::screens().size()));
  // The first display is compared with Qt's primary screen, so the answer has to list that one
  // first.
  auto frame = (*displays.asList())[0].find("frame");
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame->find("width"), EncodableValue(double(QGuiApplication::primaryScreen()->geometry().width())));

  auto device = callApp(engine(), channels::kDeviceInfo, "getDeviceInfo").value;
  // Stops the test here when a key is missing, because the next line dereferences the result of
  // find.
  ASSERT_TRUE(device.find("computerName") && device.find("systemGUID"));
  EXPECT_FALSE(device.find("systemGUID")->asString()->empty());

  // Set before the call, as the answer has to reflect it. The build number expected is the last
  // part of the version: 1.2.3 gives 3.
  QCoreApplication::setApplicationVersion("1.2.3");
  auto package = callApp(engine(), channels::kPackageInfo, "getAll").value;
  EXPECT_EQ(*package.find("version"), EncodableValue("1.2.3"));
  EXPECT_EQ(*package.find("buildNumber"), EncodableValue("3"));

  EXPECT_EQ(callApp(engine(), channels::kPaths, "getApplicationDocumentsDirectory").value,
            EncodableValue((QDir::homePath() + "/Documents").toStdString()));
}

// Receives the URLs that QDesktopServices passes to a scheme's handler. Qt looks the method up by
// name, so open has to stay a slot taking one QUrl, and the string given to setUrlHandler has to
// match it. Q_OBJECT in a source file is also why the .moc file is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(InformationPluginsTest, UrlLauncherOpensWithTheSchemeHandler) {
  registerPlugin<UrlLauncherPlugin>(controller->registrarForPlugin(UrlLauncherPlugin::kName));
  UrlCatcher catcher;
  // From here Qt passes URLs of this scheme to the catcher instead of the desktop, so the launch
  // starts no outside program.
  QDesktopServices::setUrlHandler("norvane-test", &catcher, "open");
  EXPECT_EQ(callApp(engine(), channels::kUrlLauncher, "canLaunch", makeMap({{"url", "norvane-test://x"}})).value,
            EncodableValue(true));
  EXPECT_EQ(callApp(engine(), channels::kUrlLauncher, "canLaunch", makeMap({{"url", "no scheme"}})).value,
            EncodableValue(false));
  EXPECT_EQ(callApp(engine(), channels::kUrlLauncher, "launch", makeMap({{"url", "norvane-test://x"}})).value,
            EncodableValue(true));
  // The catcher lives on the stack, so its handler is removed before the assertion below can leave
  // the test.
  QDesktopServices::unsetUrlHandler("norvane-test");
  // One URL, although canLaunch was asked about the same one: asking must not open it.
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl("norvane-test://x"));
  EXPECT_EQ(callApp(engine(), channels::kUrlLauncher, "launch", {}).kind, MethodReply::Kind::error);
}

// Sub-windows run the App entry below: it answers inter-window calls with its own id.
extern "C" void norvane_app_main(Engine* engine) {
  // A sub-window is started with a marker, its id and its argument text, so the id is at index 1.
  // It is copied into the handler, which goes on running after this function has returned.
  std::string id = engine->arguments().value(1).toStdString();
  MethodChannel(engine->appMessenger(), channels::kInterWindow)
      .setMethodCallHandler([id](const MethodCall& call, MethodResult result) {
        // The tests do not send fromWindowId themselves; it is added on the way, and echoing it
        // shows which window the call was said to come from.
        auto from = call.arguments.find("fromWindowId");
        auto argument = call.arguments.find("arguments");
        result.success(makeMap({{"me", id}, {"method", call.method}, {"from", *from}, {"argument", *argument}}));
      });
}

using MultiWindowTest = WindowFixture;

TEST_F(MultiWindowTest, CreatesWindowsWithIdsAndCarriesCallsBetweenThem) {
  registerPlugin<MultiWindowPlugin>(controller->registrarForPlugin(MultiWindowPlugin::kName));
  std::vector<QStringList> created;
  // Runs for each window created and records the arguments its engine was started with.
  MultiWindowPlugin::setOnWindowCreatedCallback(
      [&](ViewController& sub) { created.push_back(sub.engine().arguments()); });

  auto id = callApp(engine(), channels::kMultiWindow, "createWindow", R"({"type":1,"id":"123"})").value.asInt();
  ASSERT_TRUE(id);
  ASSERT_EQ(created.size(), 1u);
  // The id travels as decimal text and the JSON text unchanged: for id 1 the arguments would be
  // multi_window, 1 and the text passed to createWindow.
  EXPECT_EQ(created[0], (QStringList{"multi_window", QString::number(*id), R"({"type":1,"id":"123"})"}));
  EXPECT_EQ(MultiWindowPlugin::subWindowIds(), std::vector<int64_t>{*id});
  ViewController* sub = MultiWindowPlugin::controllerOf(*id);
  ASSERT_TRUE(sub);
  // A sub-window does not carry the multi-window plug-in itself, yet its inter-window channel
  // works, as the call to the main window below shows.
  EXPECT_FALSE(sub->hasPlugin(MultiWindowPlugin::kName));

  QWidget* subWindow = sub->view()->window();
  // A new window stays hidden until it is shown by id.
  EXPECT_FALSE(subWindow->isVisible());
  callApp(engine(), channels::kMultiWindow, "show", makeMap({{"windowId", *id}}));
  EXPECT_TRUE(subWindow->isVisible());
  callApp(engine(), channels::kMultiWindow, "setFrame",
          makeMap({{"windowId", *id}, {"x", 10}, {"y", 20}, {"width", 640}, {"height", 480}}));
  EXPECT_EQ(subWindow->pos(), QPoint(10, 20));
  EXPECT_EQ(subWindow->size(), QSize(640, 480));

  auto answer = callApp(engine(), channels::kInterWindow, "invoke",
                        makeMap({{"targetWindowId", *id}, {"method", "new_remote_desktop"}, {"arguments", "{}"}}));
  ASSERT_TRUE(answer.ok());
  // The handler set in norvane_app_main echoes what reached it: the target's own id, the method, 0
  // as the id of the main window, and the argument text unchanged.
  EXPECT_EQ(answer.value, makeMap({{"me", QString::number(*id).toStdString()},
                                   {"method", "new_remote_desktop"},
                                   {"from", int64_t(0)},
                                   {"argument", "{}"}}));

  // From the sub-window to the main window, which answers nothing here.
  auto toMain = callApp(sub->engine(), channels::kInterWindow, "invoke",
                        makeMap({{"targetWindowId", 0}, {"method", "rebuild"}}));
  // Window 0 exists but has set no handler on this channel, so the call has to end with an error
  // of its own instead of waiting.
  EXPECT_EQ(toMain.kind, MethodReply::Kind::error);
  EXPECT_EQ(toMain.errorCode, "no_handler");
  EXPECT_EQ(callApp(engine(), channels::kInterWindow, "invoke", makeMap({{"targetWindowId", 99}, {"method", "x"}})).kind,
            MethodReply::Kind::error);

  callApp(engine(), channels::kMultiWindow, "close", makeMap({{"windowId", *id}}));
  // The answer to close does not mean that the controller is gone already, so the loop runs until
  // the id no longer leads to one.
  ASSERT_TRUE(pumpUntil([&] { return MultiWindowPlugin::controllerOf(*id) == nullptr; }));
  EXPECT_TRUE(MultiWindowPlugin::subWindowIds().empty());
  // The callback is held statically and refers to this test's local vector, so it is taken back
  // before the vector goes.
  MultiWindowPlugin::setOnWindowCreatedCallback(nullptr);
}

// Two windows started in one process, the second as sub-window 2: each ends taking only its own ids along,
// whichever ends first, so no call reaches a window that is gone.
TEST_F(MultiWindowTest, AWindowThatEndsTakesOnlyItsOwnIdsAlong) {
  // Runs both orders, since the entries that have to survive differ with the window that ends
  // first.
  for (bool subFirst : {true, false}) {
    SCOPED_TRACE(subFirst ? "the sub-window ends first" : "the main window ends first");
    auto main = std::make_unique<ViewController>(QStringList{}, nullptr);
    registerPlugin<MultiWindowPlugin>(main->registrarForPlugin(MultiWindowPlugin::kName));
    // The id comes from the start arguments: this controller is found under 2, while the one
    // without arguments is the main window, 0.
    auto second = std::make_unique<ViewController>(QStringList{"multi_window", "2", "{}"}, nullptr);
    registerPlugin<MultiWindowPlugin>(second->registrarForPlugin(MultiWindowPlugin::kName));
    ASSERT_EQ(MultiWindowPlugin::controllerOf(2), second.get());
    if (subFirst) {
      second.reset();
      EXPECT_EQ(MultiWindowPlugin::controllerOf(2), nullptr);
      main.reset();
    } else {
      main.reset();
      // The main window's end must not empty the whole registry: 2 still leads to the living
      // controller.
      EXPECT_EQ(MultiWindowPlugin::controllerOf(2), second.get());
      second.reset();
      EXPECT_EQ(MultiWindowPlugin::controllerOf(2), nullptr);
    }
    EXPECT_EQ(MultiWindowPlugin::controllerOf(0), nullptr);
  }
}

TEST_F(MultiWindowTest, ACallToAWindowThatGoesBeforeItAnswersEndsWithAnError) {
  auto main = std::make_unique<ViewController>(QStringList{}, nullptr);
  registerPlugin<MultiWindowPlugin>(main->registrarForPlugin(MultiWindowPlugin::kName));
  auto second = std::make_unique<ViewController>(QStringList{"multi_window", "2", "{}"}, nullptr);
  registerPlugin<MultiWindowPlugin>(second->registrarForPlugin(MultiWindowPlugin::kName));
  bool reached = false;
  // Takes the call but gives no answer, so the caller is still waiting when the window goes.
  MethodChannel(second->engine().appMessenger(), channels::kInterWindow)
      .setMethodCallHandler([&reached](const MethodCall&, MethodResult) { reached = true; });
  std::optional<MethodReply> reply;
  // callApp does not fit here because it waits for the answer, while this test has to end the
  // target window between call and answer.
  MethodChannel(main->engine().appMessenger(), channels::kInterWindow)
      .invokeMethod("invoke", makeMap({{"targetWindowId", 2}, {"method", "x"}}), [&](MethodReply r) { reply = r; });
  ASSERT_TRUE(pumpUntil([&] { return reached; })) << "the call never reached the window";
  // Ends the target with the call open. The caller then has to hear no_window, which sets this
  // case apart from no_handler, where the window exists but does not listen.
  second.reset();
  ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); })) << "the caller waits on for a window that went";
  EXPECT_EQ(reply->kind, MethodReply::Kind::error);
  EXPECT_EQ(reply->errorCode, "no_window");
}

TEST_F(MultiWindowTest, PreventedCloseOfASubWindowTellsItsApp) {
  registerPlugin<MultiWindowPlugin>(controller->registrarForPlugin(MultiWindowPlugin::kName));
  auto id = *callApp(engine(), channels::kMultiWindow, "createWindow", "{}").value.asInt();
  ViewController* sub = MultiWindowPlugin::controllerOf(id);
  // The window's last events reach the handler after the test, so it holds its own record.
  auto events = std::make_shared<std::vector<std::string>>();
  // The events go to the sub-window's own App, while setPreventClose is called from the main
  // window's App with the id of the window meant.
  MethodChannel(sub->engine().appMessenger(), channels::kMultiWindow)
      .setMethodCallHandler([events](const MethodCall& call, MethodResult r) {
        if (auto name = call.arguments.find("eventName")) events->push_back(call.method + ":" + *name->asString());
        r.success();
      });
  callApp(engine(), channels::kMultiWindow, "setPreventClose", makeMap({{"windowId", id}, {"isPreventClose", true}}));
  QWidget* subWindow = sub->view()->window();
  subWindow->show();
  test_support::pumpFor(std::chrono::milliseconds(20));
  events->clear();
  subWindow->close();
  ASSERT_TRUE(pumpUntil([&] { return std::count(events->begin(), events->end(), "onWindowEvent:close") == 1; }));
  // The refused close leaves the window registered, so it can still be reached by its id.
  EXPECT_NE(MultiWindowPlugin::controllerOf(id), nullptr);
  // With the refusal lifted the same close goes through, which also shows that the setting can be
  // taken back.
  callApp(engine(), channels::kMultiWindow, "setPreventClose", makeMap({{"windowId", id}, {"isPreventClose", false}}));
  subWindow->close();
  ASSERT_TRUE(pumpUntil([&] { return MultiWindowPlugin::controllerOf(id) == nullptr; }));
}

TEST_F(MultiWindowTest, AHiddenSubWindowKeepsNoPictureOfItsContent) {
  registerPlugin<MultiWindowPlugin>(controller->registrarForPlugin(MultiWindowPlugin::kName));
  auto id = *callApp(engine(), channels::kMultiWindow, "createWindow", "{}").value.asInt();
  QWidget* subWindow = MultiWindowPlugin::controllerOf(id)->view()->window();
  callApp(engine(), channels::kMultiWindow, "show", makeMap({{"windowId", id}}));
  // Paints at once instead of on a later turn of the loop, so that there is a filled backing store
  // to compare with.
  subWindow->repaint();
  ASSERT_TRUE(subWindow->backingStore());
  ASSERT_FALSE(subWindow->backingStore()->size().isEmpty());
  callApp(engine(), channels::kMultiWindow, "hide", makeMap({{"windowId", id}}));
  EXPECT_TRUE(subWindow->backingStore()->size().isEmpty());
  // Empty and valid are separate tests in QSize: 0 by 0 is empty yet valid, while a default QSize
  // is -1 by -1 and invalid.
  EXPECT_TRUE(subWindow->backingStore()->size().isValid()) << "an invalid size reserves a huge picture under X11";
  callApp(engine(), channels::kMultiWindow, "show", makeMap({{"windowId", id}}));
  subWindow->repaint();
  EXPECT_EQ(subWindow->backingStore()->size(), subWindow->size()) << "shown again, it is drawn anew";
  callApp(engine(), channels::kMultiWindow, "close", makeMap({{"windowId", id}}));
}

TEST_F(MultiWindowTest, SubWindowEventsReachItsApp) {
  registerPlugin<MultiWindowPlugin>(controller->registrarForPlugin(MultiWindowPlugin::kName));
  auto id = *callApp(engine(), channels::kMultiWindow, "createWindow", "{}").value.asInt();
  ViewController* sub = MultiWindowPlugin::controllerOf(id);
  auto heard = std::make_shared<std::vector<std::string>>();
  MethodChannel(sub->engine().appMessenger(), channels::kMultiWindow)
      .setMethodCallHandler([heard](const MethodCall& call, MethodResult r) {
        if (auto name = call.arguments.find("eventName")) heard->push_back(*name->asString());
        r.success();
      });
  std::vector<std::string>& events = *heard;
  callApp(engine(), channels::kMultiWindow, "show", makeMap({{"windowId", id}}));
  for (const auto& step : windowSteps()) {
    events.clear();
    // The shared steps know no window, so each call gets a copy of the arguments with the id
    // added: isFullScreen alone becomes isFullScreen and windowId. The table itself stays as it is
    // for other tests.
    EncodableMap arguments = *step.arguments.asMap();
    arguments.emplace_back("windowId", id);
    callApp(engine(), channels::kMultiWindow, step.method, arguments);
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(pumpUntil([&] { return stateEvents(events) == step.heard; })) << step.method;
    EXPECT_EQ(stateEvents(events), step.heard) << step.method;
  }
  callApp(engine(), channels::kMultiWindow, "close", makeMap({{"windowId", id}}));
  ASSERT_TRUE(pumpUntil([&] { return MultiWindowPlugin::controllerOf(id) == nullptr; }));
}

}  // namespace

#include "plugins_test.moc"
