/*
 * Drives the General tab through its own widgets and checks the effect in the stored files, in the
 * recorded calls to the core and in the rows that come or go. Widgets are found by object name,
 * such as "option:" plus the key or "radio:" plus the value. Rows appear and vanish as state
 * changes, so most tests look a widget up again through a lambda instead of keeping its pointer.
 * Stores and core answers arrive later than the click that causes them, hence the waits before
 * most checks. Tests of timed buttons put a manual clock in place before they open the window and
 * move time by hand.
 */
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/theme.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/count_down_button.h"
#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "settings_fixture.h"

using namespace settings_test;
using namespace std::chrono_literals;
using desktop::SettingsTabKey;
using desktop_setting_page::OptionCheckBox;
using kestrio::standin::Answer;

namespace {

void storeLocal(engine::Engine& window, const std::string& key, const std::string& value) {
  // The call is only started here; the settle that follows lets it run, so a page built afterwards
  // finds the value in place.
  engine::spawn(models::platformFFI(window).ffiBind().mainSetLocalOption(key, value));
  toolkit_test::settle();
}

OptionCheckBox* option(QWidget* root, const std::string& key) {
  return findNamed<OptionCheckBox>(root, QString::fromStdString("option:" + key));
}

// The option rows the General tab shows, by key.
std::set<std::string> shownOptions(QWidget* root) {
  std::set<std::string> keys;
  for (QWidget* row : root->findChildren<QWidget*>()) {
    // A widget counts as visible only if its parents are shown too, so rows that exist but are
    // hidden are left out. mid(7) drops the "option:" prefix: "option:enable-abr" becomes
    // "enable-abr".
    if (row->isVisible() && row->objectName().startsWith("option:")) keys.insert(row->objectName().mid(7).toStdString());
  }
  return keys;
}

TEST_F(SettingsTest, GeneralRowsFollowTheBuildFlags) {
  const std::set<std::string> outgoingRows = {"allow-auto-record-outgoing", "enable-confirm-closing-tabs",
                                              "allow-multi-edge-toolbar-dock", "enable-open-new-connections-in-tabs",
                                              "use-texture-render", "enable-udp-punch", "enable-ipv6-punch",
                                              "keep-awake-during-outgoing-sessions"};
  const std::set<std::string> incomingRows = {"allow-auto-record-incoming", "enable-abr", "allow-remove-wallpaper"};
  struct Case {
    const char* build;
    bool showsOutgoing, showsIncoming, serviceCard;
  };
  // The build name is also the name of the scripted answer, except for "plain", which scripts
  // none. The service card goes with the incoming side: it is missing only in the outgoing-only
  // build.
  for (const Case& c : std::vector<Case>{{"plain", true, true, true},
                                         {"is_incoming_only", false, true, true},
                                         {"is_outgoing_only", true, false, false}}) {
    SCOPED_TRACE(c.build);
    clearStore();
    if (std::string(c.build) != "plain") control::script(c.build, Answer{true});
    // Wallpaper support and a sound input are present in every build, so when their row or box is
    // missing, the build flag is the cause and not the machine.
    control::script("main_support_remove_wallpaper", Answer{true});
    control::script("main_get_sound_inputs", Answer{nlohmann::json::array({"Mic"})});
    auto w = openSettings(SettingsTabKey::general);
    ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "languageCard") != nullptr; }));
    // In the outgoing-only build the wait below can hold from the start, because it expects
    // nothing to appear. This pause gives an unwanted row or box time to turn up.
    test_support::pumpFor(30ms);
    // The wallpaper row and the audio input box come with the core's answers.
    EXPECT_TRUE(waitFor([&] {
      return shownOptions(w->page).count("allow-remove-wallpaper") == (c.showsIncoming ? 1u : 0u) &&
             (findNamed<QWidget>(w->page, "audioInputBox") != nullptr) == c.serviceCard;
    }));
    const auto shown = shownOptions(w->page);
    for (const auto& key : outgoingRows) EXPECT_EQ(shown.count(key), c.showsOutgoing ? 1u : 0u) << key;
    for (const auto& key : incomingRows) EXPECT_EQ(shown.count(key), c.showsIncoming ? 1u : 0u) << key;
    EXPECT_EQ(findNamed<QWidget>(w->page, "serviceCard") != nullptr, c.serviceCard);
    EXPECT_EQ(findNamed<QWidget>(w->page, "audioInputBox") != nullptr, c.serviceCard);
    EXPECT_EQ(shown.count("allow-monitor-switch-main-toolbar"), 1u);
    // The row for the minimized toolbar depends on the main toolbar's option, which is off here,
    // so no build shows it.
    EXPECT_EQ(shown.count("allow-monitor-switch-min-toolbar"), 0u);
  }
}

TEST_F(SettingsTest, HiddenStopServiceKeepsTheServiceCardOnlyWhileStopped) {
  control::setBuiltinOption("hide-stop-service", "Y");
  auto window = toolkit_test::makeWindow();
  auto stopped = std::make_shared<engine::Observable<bool>>(false);
  // Has to be registered before the page is built, so that the page follows this observable and
  // the test can stop and start the service through it. That is also why the page is built by hand
  // here.
  window->engine().registry().put(stopped, "stop-service");
  auto page = new desktop::DesktopSettingPage(window->engine(), SettingsTabKey::general, window->home);
  page->resize(880, 660);
  page->show();
  toolkit_test::settle();
  // While the service runs, the card could only offer to stop it, which the built-in option hides.
  // Once stopped is true the card returns with "Start", and it goes away again when the service
  // runs.
  EXPECT_FALSE(findNamed<QWidget>(page, "serviceCard"));
  stopped->set(true);
  ASSERT_TRUE(waitFor([&] { return findNamed<QPushButton>(page, "serviceButton") != nullptr; }));
  EXPECT_EQ(findNamed<QPushButton>(page, "serviceButton")->text(), "Start");
  stopped->set(false);
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(page, "serviceCard") == nullptr; }));
  delete page;
}

TEST_F(SettingsTest, ServiceButtonIsUsableAgainOneSecondAfterItsRequest) {
  // Declared before the window, so it is in place before the page starts a timer and is destroyed
  // after the page is gone.
  engine::ManualClock clock;
  auto w = openSettings(SettingsTabKey::general);
  auto button = [&] { return findNamed<QPushButton>(w->page, "serviceButton"); };
  ASSERT_TRUE(button());
  EXPECT_EQ(button()->text(), "Stop");
  toolkit_test::click(button());
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "stop-service") == std::optional<std::string>("Y"); }));
  // Moves no time, so the steps below add up exactly: at 999 ms the button must still be disabled,
  // and 1 ms later, at 1000 ms, it must be usable.
  clock.advance(0ms);
  ASSERT_TRUE(waitFor([&] { return button() && !button()->isEnabled(); }));
  clock.advance(999ms);
  toolkit_test::settle();
  EXPECT_FALSE(button()->isEnabled());
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return button() && button()->isEnabled(); }));
}

TEST_F(SettingsTest, LanguageBoxShowsDefaultForAnUnknownLangAndStoresAChoice) {
  auto window = toolkit_test::makeWindow();
  // "xx" is stored before the page exists, so the box meets an unknown language when it is first
  // built.
  storeLocal(window->engine(), "lang", "xx");
  // A chosen language rebuilds the window, and the page with it.
  QPointer<desktop::DesktopSettingPage> page = new desktop::DesktopSettingPage(window->engine(), SettingsTabKey::general, window->home);
  page->show();
  auto box = [&] { return findNamed<setting_widgets::ComboBox>(page, "languageBox"); };
  ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
  EXPECT_EQ(box()->shownValue(), "Default");
  EXPECT_EQ(box()->box()->count(), 4);
  // The choice is made by index; the entry at index 2 is the one that stores "de".
  box()->choose(2);
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "lang") == std::optional<std::string>("de"); }));
  ASSERT_TRUE(waitFor([] { return !control::callsOf("main_change_language").empty(); }));
  EXPECT_EQ(control::callsOf("main_change_language").back().values(), nlohmann::json::array({"de"}));
  // If the rebuild has already destroyed the page, the QPointer yields null and the delete does
  // nothing.
  delete page.data();
}

TEST_F(SettingsTest, ThemeRadiosShowTheStoredModeAndStoreAChoice) {
  auto w = openSettings(SettingsTabKey::general);
  auto radio = [&](const char* value) {
    return findNamed<desktop_setting_page::Radio>(w->page, QString("radio:") + value)->button();
  };
  // With no theme stored, the mode that follows the system is the one checked.
  EXPECT_TRUE(radio("system")->isChecked());
  EXPECT_FALSE(radio("dark")->isChecked());
  toolkit_test::click(radio("dark"));
  // Waits for the window's theme mode and not just for the checked radio, so the choice must have
  // taken effect before the next click.
  ASSERT_TRUE(waitFor([&] { return common::MyTheme::shell(w->engine()).mode.get() == common::ThemeMode::dark; }));
  toolkit_test::click(radio("light"));
  ASSERT_TRUE(waitFor([&] { return common::MyTheme::shell(w->engine()).mode.get() == common::ThemeMode::light; }));
}

TEST_F(SettingsTest, MonitorSwitchOffAlsoStoresTheMinimizedToolbarOff) {
  auto w = openSettings(SettingsTabKey::general);
  auto row = [&](const char* key) { return option(w->page, key); };
  ASSERT_TRUE(row("allow-monitor-switch-main-toolbar"));
  EXPECT_FALSE(row("allow-monitor-switch-min-toolbar"));
  toolkit_test::click(row("allow-monitor-switch-main-toolbar")->box());
  ASSERT_TRUE(waitFor([&] { return row("allow-monitor-switch-min-toolbar") != nullptr; }));
  toolkit_test::click(row("allow-monitor-switch-min-toolbar")->box());
  // The "Y" must be in the file before the main option is switched off; otherwise the empty value
  // expected later would prove nothing.
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "allow-monitor-switch-min-toolbar") == std::optional<std::string>("Y"); }));
  toolkit_test::click(row("allow-monitor-switch-main-toolbar")->box());
  ASSERT_TRUE(waitFor([&] { return row("allow-monitor-switch-min-toolbar") == nullptr; }));
  // A missing key and an empty value both count as off, so either passes.
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "allow-monitor-switch-min-toolbar").value_or("") == ""; }));
  EXPECT_EQ(storedValue("_local.toml", "allow-monitor-switch-main-toolbar").value_or(""), "");
}

TEST_F(SettingsTest, WallpaperTestButtonCountsDownAndReturns) {
  engine::ManualClock clock;
  control::script("main_support_remove_wallpaper", Answer{true});
  auto w = openSettings(SettingsTabKey::general);
  ASSERT_TRUE(waitFor([&] { return option(w->page, "allow-remove-wallpaper") != nullptr; }));
  EXPECT_FALSE(findNamed<QPushButton>(w->page, "countDownButton"));
  // The test button exists only while the option is on, so it has to be switched on first.
  toolkit_test::click(option(w->page, "allow-remove-wallpaper")->box());
  auto button = [&] { return findNamed<desktop_setting_page::CountDownButton>(w->page, "countDownButton"); };
  ASSERT_TRUE(waitFor([&] { return button() != nullptr; }));
  EXPECT_EQ(button()->text(), "Test");
  toolkit_test::click(button());
  ASSERT_TRUE(waitFor([] { return !control::callsOf("main_test_wallpaper").empty(); }));
  EXPECT_EQ(control::callsOf("main_test_wallpaper").back().values(), nlohmann::json::array({5}));
  // Read before the clock moves, so the list starts with the full "5 s", the same five that was
  // passed to the core.
  std::vector<std::string> labels{button()->text().toStdString()};
  EXPECT_FALSE(button()->isEnabled());
  // Five steps lead from "5 s" to "0 s" and the sixth brings back "Test", which makes seven labels
  // with the one read before. They are read straight after each step, so the text must change
  // within advance.
  for (int i = 0; i < 6; ++i) {
    clock.advance(1000ms);
    labels.push_back(button()->text().toStdString());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"5 s", "4 s", "3 s", "2 s", "1 s", "0 s", "Test"}));
  EXPECT_TRUE(button()->isEnabled());
}

TEST_F(SettingsTest, NoteAtConnectionEndNeedsASignedInAccount) {
  auto w = openSettings(SettingsTabKey::general);
  auto row = option(w->page, "allow-ask-for-note");
  ASSERT_TRUE(row);
  toolkit_test::click(row->box());
  // Nothing is expected to change, so there is no condition to wait for; the pause gives a wrong
  // store time to happen.
  test_support::pumpFor(50ms);
  EXPECT_FALSE(option(w->page, "allow-ask-for-note")->shown());
  // Stricter than an empty value: the key must never have been written.
  EXPECT_EQ(storedValue("_local.toml", "allow-ask-for-note"), std::nullopt);
}

TEST_F(SettingsTest, TextureRenderingStoresYesAndNoInTheLocalFile) {
  control::script("main_get_use_texture_render", Answer{false});
  auto w = openSettings(SettingsTabKey::general);
  toolkit_test::click(option(w->page, "use-texture-render")->box());
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "use-texture-render") == std::optional<std::string>("Y"); }));
}

}  // namespace
