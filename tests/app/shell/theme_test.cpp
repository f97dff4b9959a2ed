/*
 * Checks how a window gets its light or dark look and passes it on: from the stored preference,
 * from events, from the user's choice and from the platform's palette. MyTheme::shell(engine).mode
 * holds a window's current mode, while the native frame is read through appearance(). The main
 * window stores a choice and tells the core; other windows only follow. Tests start a window with
 * the fixture's start, change something, run the event loop and compare the mode, the frame and
 * the core calls.
 */
#include <QApplication>

#include <algorithm>
#include <vector>

#include "common/common.h"
#include "common/theme.h"
#include "desktop/widgets/refresh_wrapper.h"
#include "engine/engine.h"
#include "engine/plugins/multi_window_plugin.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "main/app_shell.h"
#include "utils/launch_state.h"
#include "utils/platform_channel.h"
#include "shell_fixture.h"

using namespace shell_test;
using common::MyTheme;
using common::ThemeMode;
using kestrio::standin::Answer;

namespace {

// Finds the widget whose buildCount tells how often the content was made. The root is tested on
// its own because findChildren returns only descendants. The root must not be null; without a
// wrapper the result is null.
desktop::RefreshWrapper* findWrapper(QWidget* root) {
  if (auto wrapper = dynamic_cast<desktop::RefreshWrapper*>(root)) return wrapper;
  for (auto child : root->findChildren<QWidget*>()) {
    if (auto wrapper = dynamic_cast<desktop::RefreshWrapper*>(child)) return wrapper;
  }
  return nullptr;
}

// Holds the recorder as a member, so it outlives the windows, which are locals of the test bodies.
class ThemeTest : public ShellTest {
 protected:
  // Starts a window and waits for the end of its start-up.
  std::unique_ptr<ShellWindow> start(const QStringList& args, const char* lastService) {
    auto w = startWindow(args, recorder);
    // This only expects because an ASSERT returns without a value, which a function returning a
    // window cannot do.
    EXPECT_TRUE(test_support::pumpUntil([&] { return recorder.saw(lastService); }));
    test_support::pumpFor(std::chrono::milliseconds(30));
    return w;
  }
  void run(QCoro::Task<> task) {
    // A task that does not finish in time fails here. The short pump afterwards lets through what
    // the task has queued.
    ASSERT_TRUE(test_support::runTask(std::move(task)));
    test_support::pumpFor(std::chrono::milliseconds(20));
  }
  Recorder recorder;
};

TEST_F(ThemeTest, StoredPreferenceSetsTheNativeFrameAtStartUp) {
  struct Case {
    std::optional<std::string> stored;
    appkit::Appearance expected;  // the window starts dark, so a light answer shows the call was made
  };
  for (const auto& c : std::vector<Case>{{"light", appkit::Appearance::aqua},
                                         {"dark", appkit::Appearance::darkAqua},
                                         {"system", appkit::Appearance::darkAqua},
                                         {std::nullopt, appkit::Appearance::darkAqua}}) {
    SCOPED_TRACE(c.stored.value_or("(unset)"));
    // Each round needs empty logs: an "installPage" left from the round before would end the wait
    // below at once, and a scripted answer would leak into the unset case.
    control::reset();
    recorder = Recorder{};
    if (c.stored) control::script("main_get_local_option", Answer{*c.stored});
    auto w = startWindow({"--install"}, recorder);
    // Set before the event loop runs again, so that a call made later in the start-up overwrites
    // it.
    w->window->setAppearance(appkit::Appearance::darkAqua);
    ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.saw("installPage"); }));
    test_support::pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(test_support::pumpUntil([&] { return w->window->appearance() == c.expected; }));
    EXPECT_EQ(w->window->appearance(), c.expected);
    if (c.stored == "light") {
      // The opposite direction, from light to dark, proves that the preference is read again and
      // that dark is really sent; the dark cases above would pass without any call.
      control::script("main_get_local_option", Answer{"dark"});
      run(common::updateSystemWindowTheme(w->engine()));
      EXPECT_EQ(w->window->appearance(), appkit::Appearance::darkAqua);
    }
  }
}

TEST_F(ThemeTest, ThemeEventSwitchesAnotherWindowWithoutStoringAnything) {
  auto w = start({"multi_window", "3", R"({"type":1,"id":"9"})"}, "restoreWindowPosition");
  struct Case {
    const char* event;
    ThemeMode mode;
  };
  // The modes change from row to row, so each of the first four waits for a real switch. The last
  // event names no mode: the row before has set dark, and dark must still hold after it.
  for (const auto& c : std::vector<Case>{{R"({"name":"theme","dark":"dark"})", ThemeMode::dark},
                                         {R"({"name":"theme","dark":"light"})", ThemeMode::light},
                                         {R"({"name":"theme","dark":"system"})", ThemeMode::system},
                                         {R"({"name":"theme","dark":"dark"})", ThemeMode::dark},
                                         {R"({"name":"theme"})", ThemeMode::dark}}) {
    SCOPED_TRACE(c.event);
    // The target joins the kind of window and the id 3 from the arguments above.
    ASSERT_EQ(control::pushGlobalEvent("remote,3", c.event), 1u);
    ASSERT_TRUE(test_support::pumpUntil([&] { return MyTheme::shell(w->engine()).mode.get() == c.mode; }));
  }
  // Gives a wrong store or core call time to show up before the logs are expected to be empty.
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(argsOf("main_set_local_option").empty());
  EXPECT_TRUE(argsOf("main_change_theme").empty());
  auto wrapper = findWrapper(w->engine().rootWidget());
  ASSERT_TRUE(wrapper);
  // The mode alone does not prove that anything was repainted, so the palette of the wrapped
  // content is compared too.
  EXPECT_EQ(wrapper->content()->palette().color(QPalette::Window), MyTheme::darkTheme().pageBackground);
}

TEST_F(ThemeTest, AViewOfTheHomeThatFollowsTheLookKeepsItsColoursAfterTheShellTakesIt) {
  auto controller = boundEngine("remote");
  engine::Engine& window = controller->engine();
  QWidget* follower = nullptr;
  main::runApp(window, "", [&] {
    follower = new QWidget;
    // Registered while the view is being built, before the shell puts it into its own widget tree
    // and sets its own colours there; the follower's colours have to win over those.
    common::followLook(window, follower, [follower](const common::ThemeData& look) {
      QPalette colours = follower->palette();
      colours.setColor(QPalette::Window, look.pageBackground);
      follower->setPalette(colours);
    });
    return follower;
  }, ThemeMode::light);
  // The shell starts light, so dark comes first to make both rounds a change.
  for (ThemeMode look : {ThemeMode::dark, ThemeMode::light}) {
    SCOPED_TRACE(common::themeModeName(look));
    MyTheme::shell(window).mode.set(look);
    // There is no pump between the change and this check, so followers must be told within
    // mode.set. Comparing the names gives readable failures and leaves alpha out.
    EXPECT_EQ(follower->palette().color(QPalette::Window).name().toStdString(),
              MyTheme::themeOf(look).pageBackground.name().toStdString());
  }
}

TEST_F(ThemeTest, LanguageEventRebuildsTheWindow) {
  auto w = start({"multi_window", "3", R"({"type":2,"id":"9"})"}, "restoreWindowPosition");
  auto wrapper = findWrapper(w->engine().rootWidget());
  ASSERT_TRUE(wrapper);
  // The count is taken before the event, and exactly one more is expected: a second rebuild for
  // one event would miss the wait's condition.
  int built = wrapper->buildCount();
  ASSERT_EQ(control::pushGlobalEvent("file transfer", R"({"name":"language"})"), 1u);
  ASSERT_TRUE(test_support::pumpUntil([&] { return wrapper->buildCount() == built + 1; }));
  // A search from position 0 tests the start of the entry only, as the number after the '@'
  // varies.
  EXPECT_EQ(recorder.services.back().rfind("sessionScreen@", 0), 0u) << "the content was made again";
}

TEST_F(ThemeTest, MainWindowIgnoresThemeEventsButStoresAndSpreadsItsOwnChoice) {
  auto w = start({}, "registerActiveWindow");
  ASSERT_EQ(control::pushGlobalEvent("main", R"({"name":"theme","dark":"dark"})"), 1u);
  // There is nothing to wait for when an event is to be ignored, so a fixed time is given for it
  // to take effect wrongly.
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_NE(MyTheme::shell(w->engine()).mode.get(), ThemeMode::dark);

  run(MyTheme::changeDarkMode(w->engine(), ThemeMode::dark));
  EXPECT_EQ(MyTheme::shell(w->engine()).mode.get(), ThemeMode::dark);
  // The log holds the arguments of a call as a JSON array, here the option's key and its value.
  EXPECT_EQ(argsOf("main_set_local_option").back(), (nlohmann::json{"theme", "dark"}));
  EXPECT_EQ(argsOf("main_change_theme").back(), (nlohmann::json{"dark"}));
  EXPECT_EQ(w->window->appearance(), appkit::Appearance::darkAqua) << "setWindowTheme dark";
  EXPECT_EQ(MyTheme::getThemeModePreference(w->engine()), ThemeMode::dark);

  // Also prepares the system step below: the frame is aqua from here on, and staying aqua shows
  // that the system mode sent nothing.
  run(MyTheme::changeDarkMode(w->engine(), ThemeMode::light));
  EXPECT_EQ(w->window->appearance(), appkit::Appearance::aqua);

  // "Follow System" is stored as the empty value and reads back as the system mode.
  run(MyTheme::changeDarkMode(w->engine(), ThemeMode::system));
  EXPECT_EQ(argsOf("main_set_local_option").back(), (nlohmann::json{"theme", ""}));
  EXPECT_EQ(argsOf("main_change_theme").back(), (nlohmann::json{"system"}));
  EXPECT_EQ(MyTheme::getThemeModePreference(w->engine()), ThemeMode::system);
  EXPECT_EQ(w->window->appearance(), appkit::Appearance::aqua) << "nothing sent for the system mode";
}

// The platform turns dark, then light again; every window follows while the preference is the system
// mode, and only the main window tells the core.
TEST_F(ThemeTest, EveryWindowFollowsThePlatformBrightnessOnlyTheMainWindowTellsTheCore) {
  auto main = start({}, "registerActiveWindow");
  auto remote = start({"multi_window", "3", R"({"type":1,"id":"9"})"}, "restoreWindowPosition");
  auto cm = start({"--cm"}, "listenUniLinks");
  const std::vector<ShellWindow*> others = {remote.get(), cm.get()};
  // The application palette is shared by the whole process, so it is put back at the end for the
  // tests that follow.
  const QPalette original = QApplication::palette();
  // Plays the platform's brightness change: a black window colour in the application palette
  // counts as dark, a white one as light.
  auto paint = [](QColor window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    test_support::pumpFor(std::chrono::milliseconds(30));
  };
  auto follow = [](const std::vector<ShellWindow*>& windows, ThemeMode mode) {
    return std::all_of(windows.begin(), windows.end(),
                       [&](ShellWindow* w) { return MyTheme::shell(w->engine()).mode.get() == mode; });
  };
  paint(Qt::black);
  // The wait asks for everything at once; the checks after it repeat the conditions one by one, so
  // a failure names the window or the call.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    return follow({main.get(), remote.get(), cm.get()}, ThemeMode::dark) && !argsOf("main_change_theme").empty();
  }));
  EXPECT_EQ(MyTheme::shell(main->engine()).mode.get(), ThemeMode::dark);
  for (ShellWindow* w : others) EXPECT_EQ(MyTheme::shell(w->engine()).mode.get(), ThemeMode::dark);
  EXPECT_EQ(argsOf("main_change_theme"), (std::vector<nlohmann::json>{{"dark"}}));
  paint(Qt::white);
  // The wait accepts two or more core calls, and the exact count is checked afterwards, so one
  // call too many fails as well.
  EXPECT_TRUE(test_support::pumpUntil(
      [&] { return follow(others, ThemeMode::light) && argsOf("main_change_theme").size() >= 2; }));
  for (ShellWindow* w : others) EXPECT_EQ(MyTheme::shell(w->engine()).mode.get(), ThemeMode::light);
  EXPECT_EQ(argsOf("main_change_theme").size(), 2u) << "only the main window tells the core";

  // The stored answer changes from unset to light while the windows are already light, so
  // following the black palette would be visible as dark.
  control::script("main_get_local_option", Answer{"light"});  // a chosen mode is kept
  paint(Qt::black);
  // The pump inside paint is the time in which a wrong switch could happen.
  EXPECT_EQ(MyTheme::shell(main->engine()).mode.get(), ThemeMode::light);
  for (ShellWindow* w : others) EXPECT_EQ(MyTheme::shell(w->engine()).mode.get(), ThemeMode::light);
  EXPECT_EQ(argsOf("main_change_theme").size(), 2u);
  QApplication::setPalette(original);
}

TEST_F(ThemeTest, CustomClientStoresTheSystemModeByName) {
  // Scripted before the window starts. A custom client stores "system", whereas the usual client
  // stores the empty value, so here an empty value need not stand for a choice of the system mode.
  control::script("is_custom_client", Answer{true});
  auto w = start({}, "registerActiveWindow");
  run(MyTheme::changeDarkMode(w->engine(), ThemeMode::system));
  EXPECT_EQ(argsOf("main_set_local_option").back(), (nlohmann::json{"theme", "system"}));
  EXPECT_EQ(MyTheme::getThemeModePreference(w->engine()), ThemeMode::system);
}

TEST_F(ThemeTest, ReloadAllWindowsSendsRebuildToEverySubWindow) {
  auto w = start({}, "registerActiveWindow");
  // Stays empty until the reply arrives, which tells "no reply yet" apart from a reply without an
  // id.
  std::optional<engine::MethodReply> created;
  engine::MethodChannel(w->engine().appMessenger(), engine::channels::kMultiWindow)
      .invokeMethod("createWindow", R"({"type":2})", [&](engine::MethodReply r) { created = r; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return created.has_value(); }));
  // The reply to createWindow carries the new window's id; asInt gives nothing if the value is no
  // integer.
  auto id = created->value.asInt();
  ASSERT_TRUE(id);
  auto sub = engine::MultiWindowPlugin::controllerOf(*id);
  // The sub window counts as up once it has a root widget; the recording handler is put on after
  // that.
  ASSERT_TRUE(test_support::pumpUntil([&] { return sub->engine().rootWidget() != nullptr; }));
  std::vector<std::string> received;
  engine::MethodChannel(sub->engine().appMessenger(), engine::channels::kInterWindow)
      .setMethodCallHandler([&](const engine::MethodCall& call, engine::MethodResult result) {
        // Notes the name of each call that reaches the sub window and answers it, so the sender is
        // not left without a reply.
        received.push_back(call.method);
        result.success();
      });
  auto wrapper = findWrapper(w->engine().rootWidget());
  ASSERT_TRUE(wrapper);
  int built = wrapper->buildCount();
  run(common::reloadAllWindows(w->engine()));
  // The window's own rebuild is done when the task ends and needs no wait, while the message to
  // the sub window is waited for below.
  EXPECT_EQ(wrapper->buildCount(), built + 1);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"rebuild"});
}

TEST_F(ThemeTest, ColourSetsAndTheirInterpolation) {
  const auto& light = common::ColorThemeExtension::light();
  const auto& dark = common::ColorThemeExtension::dark();
  EXPECT_EQ(light.border.rgba(), 0xFFCCCCCCu);
  EXPECT_EQ(dark.border.rgba(), 0xFF555555u);
  EXPECT_EQ(light.toolbarBorder.rgba(), 0x42000000u);
  EXPECT_EQ(dark.errorBannerBg.rgba(), 0xFF470F2Du);
  // 153 is 0.6 of 255.
  EXPECT_EQ(light.toastBg.alpha(), 153);
  // Both ends must give the sets exactly, without rounding errors.
  EXPECT_EQ(light.lerp(dark, 0), light);
  EXPECT_EQ(light.lerp(dark, 1), dark);
  // Halfway between 0xCC (204) and 0x55 (85) lies 144.5, which is rounded up to 145, or 0x91.
  // Alpha is 0xFF on both sides and stays so.
  EXPECT_EQ(light.lerp(dark, 0.5).border.rgba(), 0xFF919191u);
  EXPECT_EQ(MyTheme::lightTheme().accent.rgba(), 0xFF489DFAu);
  EXPECT_EQ(MyTheme::darkTheme().pageBackground.rgba(), 0xFF18191Eu);
  // QMargins takes left, top, right and bottom, so the flag only shortens the bottom margin from
  // 24 to 20.
  EXPECT_EQ(MyTheme::dialogContentPadding(true), QMargins(24, 24, 24, 20));
  EXPECT_EQ(MyTheme::dialogContentPadding(false), QMargins(24, 24, 24, 24));
}

TEST_F(ThemeTest, BumpWithoutAnAnswerCountsAsFalse) {
  auto controller = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  // Two levels of result: the optional is empty if the task did not finish, and the bool inside is
  // the answer. The first check keeps a task that hangs from passing as false.
  std::optional<bool> answer = test_support::runTask(utils::platformChannel(controller->engine()).bumpMouse(1, 2));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

}  // namespace
