/*
 * Checks the frame around the settings tabs: which tabs a build offers, which one is selected, and
 * where a request for a tab goes when the page is open, absent or lacks that tab. Answers and
 * built-in options are scripted before the window is opened, because a window works out its tab
 * list once and keeps it. The outcome is read from the selected tab, from the "settingsTab"
 * property of the current page and from the style of the side-list labels. The switch2page tests
 * install an opener that merely records keys, so they can tell a request to the main window from a
 * change in the page itself.
 */
#include <QLabel>
#include <QStackedWidget>

#include "common/theme.h"
#include "desktop/pages/desktop_setting_page.h"
#include "engine/engine.h"
#include "settings_fixture.h"

using namespace settings_test;
using desktop::DesktopSettingPage;
using desktop::SettingsTabKey;
using kestrio::standin::Answer;

namespace {

using K = SettingsTabKey;

TEST_F(SettingsTest, TabKeysFollowTheBuildFlagsAndBuiltIns) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> flags;
    std::vector<std::pair<const char*, const char*>> builtins;
    std::vector<K> expected;
  };
  // The vectors are compared element by element, so the order of the tabs counts too. Flags can
  // outweigh each other: "incoming only" turns plugins on, yet expects neither display nor plugin.
  // In the last case "N" and "yes" hide nothing, as only the exact "Y" does.
  const std::vector<Case> cases = {
      {"plain", {{"plugin_feature_is_enabled", false}}, {}, {K::general, K::safety, K::network, K::display, K::account, K::about}},
      {"plugins", {{"plugin_feature_is_enabled", true}}, {}, {K::general, K::safety, K::network, K::display, K::plugin, K::account, K::about}},
      {"outgoing only", {{"is_outgoing_only", true}, {"plugin_feature_is_enabled", false}}, {}, {K::general, K::network, K::display, K::account, K::about}},
      {"incoming only", {{"is_incoming_only", true}, {"plugin_feature_is_enabled", true}}, {}, {K::general, K::safety, K::network, K::account, K::about}},
      {"settings disabled", {{"is_disable_settings", true}, {"plugin_feature_is_enabled", true}}, {}, {K::general, K::display, K::plugin, K::account, K::about}},
      {"account disabled", {{"is_disable_account", true}, {"plugin_feature_is_enabled", false}}, {}, {K::general, K::safety, K::network, K::display, K::about}},
      {"hide security", {{"plugin_feature_is_enabled", false}}, {{"hide-security-settings", "Y"}}, {K::general, K::network, K::display, K::account, K::about}},
      {"hide network", {{"plugin_feature_is_enabled", false}}, {{"hide-network-settings", "Y"}}, {K::general, K::safety, K::display, K::account, K::about}},
      {"hide only on Y", {{"plugin_feature_is_enabled", false}}, {{"hide-network-settings", "N"}, {"hide-security-settings", "yes"}}, {K::general, K::safety, K::network, K::display, K::account, K::about}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends with the account disabled and the network tab hidden. The next one can only
    // pass once those leftovers are gone: "plugins" expects both tabs right after "plain" has
    // switched them off.
    clearStore();
    for (auto& [op, value] : c.flags) control::script(op, Answer{value});
    for (auto& [key, value] : c.builtins) control::setBuiltinOption(key, value);
    auto w = toolkit_test::makeWindow();
    EXPECT_EQ(DesktopSettingPage::tabKeys(w->engine()), c.expected);
    // Computed once per window: later answers change nothing.
    control::script("is_disable_account", Answer{true});
    // In a new window either setting would remove a tab, as the "account disabled" and "hide
    // network" cases show, so an unchanged list proves that it was kept.
    control::setBuiltinOption("hide-network-settings", "Y");
    EXPECT_EQ(DesktopSettingPage::tabKeys(w->engine()), c.expected);
  }
}

TEST_F(SettingsTest, RegistrationsExistExactlyWhileThePageDoes) {
  auto w = openSettings();
  auto& registry = w->engine().registry();
  EXPECT_TRUE(registry.isRegistered<desktop::SettingPageController>(desktop::kSettingPageControllerTag));
  EXPECT_TRUE(registry.isRegistered<desktop::SettingsTabObservable>(desktop::kSettingPageTabKeyTag));
  // Only the page goes; the window and its engine live on, so the registry can still be asked
  // afterwards.
  delete w->page;
  EXPECT_FALSE(registry.isRegistered<desktop::SettingPageController>(desktop::kSettingPageControllerTag));
  EXPECT_FALSE(registry.isRegistered<desktop::SettingsTabObservable>(desktop::kSettingPageTabKeyTag));
}

TEST_F(SettingsTest, InitialTabThatIsHiddenOpensGeneral) {
  control::script("is_outgoing_only", Answer{true});
  auto w = openSettings(K::safety);
  EXPECT_EQ(w->page->selectedTab(), K::general);
}

TEST_F(SettingsTest, SideListTapSelectsAndHighlightsTheEntry) {
  auto w = openSettings();
  toolkit_test::click(w->page->entry(K::about));
  EXPECT_EQ(w->page->selectedTab(), K::about);
  EXPECT_EQ(w->page->currentPage()->property("settingsTab").toString(), "SettingsTabKey.about");
  // The chosen entry in the look's accent for texts.
  const QString accent = common::MyTheme::lightTheme().accentText.name(QColor::HexArgb);
  auto label = w->page->entry(K::about)->findChildren<QLabel*>().back();
  // The accent is compared as #AARRGGBB text, so the style sheet has to spell the colour that way,
  // alpha included.
  EXPECT_TRUE(label->styleSheet().contains(accent)) << label->styleSheet().toStdString();
  auto general = w->page->entry(K::general)->findChildren<QLabel*>().back();
  EXPECT_FALSE(general->styleSheet().contains(accent));
}

TEST_F(SettingsTest, Switch2PageSelectsAVisibleTabAndIgnoresAHiddenOne) {
  control::script("is_outgoing_only", Answer{true});
  auto w = openSettings();
  std::vector<K> opened;
  desktop::setSettingsTabOpener(w->engine(), [&](K key) { opened.push_back(key); });
  DesktopSettingPage::switch2page(w->engine(), K::safety);  // hidden in an outgoing-only build
  // Lets queued work run first, so that a late switch would show up before its absence is
  // asserted.
  toolkit_test::settle();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(w->page->selectedTab(), K::general);
}

TEST_F(SettingsTest, Switch2PageWithSettingsOpenOnGeneralShowsSecurity) {
  auto w = openSettings();
  std::vector<K> opened;
  desktop::setSettingsTabOpener(w->engine(), [&](K key) { opened.push_back(key); });
  DesktopSettingPage::switch2page(w->engine(), K::safety);
  toolkit_test::settle();
  EXPECT_EQ(opened, std::vector<K>{K::safety});
  // The recording opener does not touch the page, so this change of tab comes from switch2page and
  // the open page.
  EXPECT_EQ(w->page->selectedTab(), K::safety);
  EXPECT_EQ(w->page->currentPage()->property("settingsTab").toString(), "SettingsTabKey.safety");
  auto label = w->page->entry(K::safety)->findChildren<QLabel*>().back();
  EXPECT_TRUE(label->styleSheet().contains(common::MyTheme::lightTheme().accentText.name(QColor::HexArgb)));
}

TEST_F(SettingsTest, Switch2PageWithoutAPageAsksTheMainWindowForOne) {
  auto w = toolkit_test::makeWindow();
  std::vector<K> opened;
  desktop::setSettingsTabOpener(w->engine(), [&](K key) { opened.push_back(key); });
  DesktopSettingPage::switch2page(w->engine(), K::network);
  // Nothing is pumped in between, so the opener has to be called before switch2page returns.
  EXPECT_EQ(opened, std::vector<K>{K::network});
}

}  // namespace
