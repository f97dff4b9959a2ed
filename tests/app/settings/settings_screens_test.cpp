// Pictures of the Settings tab of the main window, for people to look at: build/screens/<name>.png.
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/pages/desktop_tab_page.h"
#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "settings_fixture.h"
#include "support/screenshot.h"

using namespace settings_test;
using desktop::DesktopSettingPage;
using desktop::SettingsTabKey;
using kestrio::standin::Answer;

namespace {

// Takes its pictures from the whole main window, unlike openSettings, which puts a settings page
// in a host of its own. The store is still cleared before and after by SettingsTest.
class SettingsScreens : public SettingsTest {
 protected:
  void open() {
    window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(1000, 720));
    auto layout = new QVBoxLayout(window->home);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new desktop::DesktopTabPage(window->engine()));
    toolkit_test::settle();
  }
  // Finds visible widgets only, so a widget that exists on a hidden tab does not end a wait early.
  QWidget* shown(const QString& name) { return findNamed<QWidget>(window->view(), name); }
  // Lets the event loop run for 100 ms, then repaints at once and settles again, so the picture is
  // taken after pending layout and paint work.
  void shoot(const std::string& name) {
    test_support::pumpFor(std::chrono::milliseconds(100));
    window->view()->repaint();
    toolkit_test::settle();
    norvane_test::saveScreen(*window->view(), name);
  }
  std::unique_ptr<toolkit_test::ToolkitWindow> window;
};

TEST_F(SettingsScreens, EveryTabAndTheServerDialog) {
  // The answers are scripted before open(), so they are in place for whatever the pages ask while
  // they are built.
  control::script("main_get_sound_inputs", Answer{nlohmann::json::array({"Built-in Microphone"})});
  control::script("main_audio_support_loopback", Answer{true});
  control::script("main_supported_hwdecodings", Answer{R"({"h264":true,"h265":true})"});
  open();
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::general);
  // Both widgets must be visible before the picture is taken; waiting for the card alone could
  // miss the audio box. A failed ASSERT ends the test, so the later pictures are not written.
  ASSERT_TRUE(waitFor([&] { return shown("languageCard") && shown("audioInputBox"); }));
  shoot("settings-general");
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::network);
  ASSERT_TRUE(waitFor([&] { return shown("networkCard") != nullptr; }));
  shoot("settings-network");
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::display);
  ASSERT_TRUE(waitFor([&] { return shown("displayTab") != nullptr; }));
  // With edge scrolling, its thickness slider shows its value on the thumb.
  toolkit_test::click(findNamed<desktop_setting_page::Radio>(window->view(), "radio:scrolledge")->button());
  ASSERT_TRUE(waitFor([&] { return shown("edgeThickness") != nullptr; }));
  shoot("settings-display");
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::about);
  ASSERT_TRUE(waitFor([&] { return shown("aboutCard") != nullptr; }));
  shoot("settings-about");
  // The server tile is looked for on the network tab, so the test goes back there after the about
  // page.
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::network);
  ASSERT_TRUE(waitFor([&] { return shown("tile:ID/Relay Server") != nullptr; }));
  toolkit_test::click(shown("tile:ID/Relay Server"));
  // A visible OK button is the sign that the dialog has opened.
  ASSERT_TRUE(waitFor([&] { return toolkit_test::findByText<QPushButton>(window->view(), "OK") != nullptr; }));
  shoot("server-dialog");
}

}  // namespace
