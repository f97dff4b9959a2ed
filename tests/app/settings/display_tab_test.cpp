/*
 * Opens the display page of the settings against a scripted core and checks which controls appear,
 * what they show and what they store. Core answers and stored defaults are put in place before the
 * page is built, then a click or key goes to a widget found by its object name, and the result is
 * read back from the settings files or from recorded calls. Tests that loop over cases clear the
 * store each time. Storing and redrawing happen later than the click, so the checks wait for them,
 * and widgets are looked up again after a change.
 */
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "settings_fixture.h"

using namespace settings_test;
using namespace std::chrono_literals;
using desktop::SettingsTabKey;
using kestrio::standin::Answer;

namespace {

// The spawned call is not awaited here; settle gives it the time to reach the store before the
// caller builds a page.
void storeDefault(engine::Engine& window, const std::string& key, const std::string& value) {
  engine::spawn(models::platformFFI(window).ffiBind().mainSetUserDefaultOption(key, value));
  toolkit_test::settle();
}

// Returns the values of the visible radios in child order, so a comparison checks their order too.
// A missing card gives an empty list.
std::vector<std::string> radioValues(QWidget* root, const QString& card) {
  std::vector<std::string> values;
  QWidget* box = findNamed<QWidget>(root, card);
  if (!box) return values;
  for (QWidget* radio : box->findChildren<QWidget*>()) {
    // The name carries the value after a prefix of six characters: "radio:vp9" gives "vp9".
    if (radio->isVisible() && radio->objectName().startsWith("radio:")) values.push_back(radio->objectName().mid(6).toStdString());
  }
  return values;
}

TEST_F(SettingsTest, CodecRadiosFollowTheHardwareDecoders) {
  struct Case {
    const char* answer;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> software = {"auto", "vp8", "vp9", "av1"};
  // A decoder left out of the answer counts as absent, so h265 alone adds one radio. A value that
  // is not a boolean spoils the whole answer: with "yes" for h264, even h265 set to true adds
  // nothing, as with text that is no JSON.
  const std::vector<Case> cases = {
      {"{}", software},
      {R"({"h264":false,"h265":false})", software},
      {R"({"h264":true,"h265":true})", {"auto", "vp8", "vp9", "av1", "h264", "h265"}},
      {R"({"h265":true})", {"auto", "vp8", "vp9", "av1", "h265"}},
      {R"({"h264":"yes","h265":true})", software},
      {"not json", software},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    clearStore();
    control::script("main_supported_hwdecodings", Answer{c.answer});
    auto w = openSettings(SettingsTabKey::display);
    EXPECT_EQ(radioValues(w->page, "card:codec-preference"), c.expected);
  }
}

// With one implementation there is nothing to choose, so no card appears; an unreadable answer
// counts as none. With two, the core's default is ticked although it comes second in the list.
TEST_F(SettingsTest, PrivacyModeCardNeedsTwoImplementationsAndSelectsTheDefault) {
  struct Case {
    const char* answer;
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{"[]", false},
                                         {R"([["privacy_mode_impl_mag","Mag"]])", false},
                                         {"broken", false},
                                         {R"([["privacy_mode_impl_mag","Mag"],["privacy_mode_impl_virtual_display","Virtual"]])", true}}) {
    SCOPED_TRACE(c.answer);
    clearStore();
    control::script("main_supported_privacy_mode_impls", Answer{c.answer});
    control::script("main_default_privacy_mode_impl", Answer{"privacy_mode_impl_virtual_display"});
    auto w = openSettings(SettingsTabKey::display);
    QWidget* card = findNamed<QWidget>(w->page, "card:privacy-mode");
    EXPECT_EQ(card != nullptr, c.shown);
    if (!card) continue;
    auto radio = [&](const char* value) {
      return findNamed<desktop_setting_page::Radio>(card, QString("radio:") + value);
    };
    EXPECT_TRUE(radio("privacy_mode_impl_virtual_display")->button()->isChecked());
    EXPECT_FALSE(radio("privacy_mode_impl_mag")->button()->isChecked());
    toolkit_test::click(radio("privacy_mode_impl_mag")->button());
    ASSERT_TRUE(waitFor([] { return storedValue("2.toml", "privacy-mode-impl-key") == std::optional<std::string>("privacy_mode_impl_mag"); }));
  }
}

// Each case toggles twice and ends where it began. For enable-file-copy-paste the box starts
// ticked, the first click stores "N" and the second stores "Y"; view_only starts unticked and also
// stores "N" as its off text once the client is a custom one.
TEST_F(SettingsTest, OtherDefaultOptionsStoreYesOrTheirOffText) {
  struct Case {
    const char* key;
    bool customClient;
    std::string off;
    bool onAtFirst;  // the core's default
  };
  for (const Case& c : std::vector<Case>{{"view_only", false, "", false},
                                         {"enable-file-copy-paste", false, "N", true},
                                         {"view_only", true, "N", false},
                                         {"use_all_my_displays_for_the_remote_session", false, "", false}}) {
    SCOPED_TRACE(std::string(c.key) + (c.customClient ? " custom" : ""));
    clearStore();
    if (c.customClient) control::script("is_custom_client", Answer{true});
    auto w = openSettings(SettingsTabKey::display);
    const QString name = QString("other:") + c.key;
    // A stored change can rebuild the tab, which would leave a kept pointer dangling, so the row
    // is found anew at each use.
    auto row = [&] { return findNamed<QWidget>(w->page, name); };
    auto ticked = [&] { return row() && row()->findChild<QCheckBox*>()->isChecked(); };
    auto stored = [&](const std::string& value) {
      // A key that is not in the file compares like an empty value.
      return waitFor([&] { return storedValue("_peer_options.toml", c.key).value_or("") == value; });
    };
    ASSERT_TRUE(row());
    EXPECT_EQ(ticked(), c.onAtFirst);
    toolkit_test::click(row()->findChild<QCheckBox*>());
    ASSERT_TRUE(stored(c.onAtFirst ? c.off : "Y"));
    ASSERT_TRUE(waitFor([&] { return ticked() != c.onAtFirst; }));
    // This second click lands near the right edge, away from the box, to show that the whole row
    // toggles the option.
    QTest::mouseClick(row(), Qt::LeftButton, Qt::NoModifier, QPoint(row()->width() - 10, row()->height() / 2));
    ASSERT_TRUE(stored(c.onAtFirst ? "Y" : c.off));
    ASSERT_TRUE(waitFor([&] { return ticked() == c.onAtFirst; }));
  }
}

TEST_F(SettingsTest, TickingAnOtherDefaultKeepsTheScrollPosition) {
  auto w = openSettings(SettingsTabKey::display);
  // A low page forces the tab to scroll; at a larger height the row might be in view at once and
  // the position would stay 0.
  w->page->resize(800, 300);
  toolkit_test::settle();
  auto* tab = w->page->findChild<QScrollArea*>("displayTab");
  ASSERT_TRUE(tab);
  auto row = [&] { return findNamed<QWidget>(w->page, "other:show_remote_cursor"); };
  ASSERT_TRUE(row());
  tab->ensureWidgetVisible(row());
  toolkit_test::settle();
  const int scrolled = tab->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0) << "the row is below the first screen";
  // The scroll area is found by its Qt base type and cast without a check, so this rests on
  // displayTab being a SettingsTabPage. The count tells a rebuilt tab from one that has not
  // changed yet.
  const int builds = static_cast<desktop_setting_page::SettingsTabPage*>(tab)->buildCount();
  toolkit_test::click(row()->findChild<QCheckBox*>());
  ASSERT_TRUE(waitFor([&] { return static_cast<desktop_setting_page::SettingsTabPage*>(tab)->buildCount() > builds; }));
  toolkit_test::settle();
  EXPECT_TRUE(row()->findChild<QCheckBox*>()->isChecked());
  EXPECT_EQ(tab->verticalScrollBar()->value(), scrolled);
}

// The window is made by hand instead of through openSettings, so that the defaults are stored
// before the page reads them. The text "true" leaves the box unticked; "Y" ticks it.
TEST_F(SettingsTest, OtherDefaultRowIsTickedOnlyForYes) {
  auto window = toolkit_test::makeWindow();
  storeDefault(window->engine(), "show_remote_cursor", "Y");
  storeDefault(window->engine(), "zoom-cursor", "true");
  auto page = new desktop::DesktopSettingPage(window->engine(), SettingsTabKey::display, window->home);
  page->show();
  toolkit_test::settle();
  EXPECT_TRUE(findNamed<QWidget>(page, "other:show_remote_cursor")->findChild<QCheckBox*>()->isChecked());
  EXPECT_FALSE(findNamed<QWidget>(page, "other:zoom-cursor")->findChild<QCheckBox*>()->isChecked());
  delete page;
}

TEST_F(SettingsTest, FixedCodecShowsEveryRadioAndNoneReacts) {
  control::script("main_is_option_fixed", Answer{true});
  auto w = openSettings(SettingsTabKey::display);
  auto values = radioValues(w->page, "card:codec-preference");
  // The four are the software set: auto, vp8, vp9 and av1.
  EXPECT_EQ(values.size(), 4u);
  auto radio = findNamed<desktop_setting_page::Radio>(w->page, "radio:vp9");
  EXPECT_FALSE(radio->button()->isEnabled());
  // The click goes to the radio's row and not to its disabled button, since the row could react by
  // itself.
  toolkit_test::click(radio);
  test_support::pumpFor(30ms);
  EXPECT_TRUE(control::callsOf("main_set_user_default_option").empty());
}

// The slider exists while the scroll style is scrolledge. The stored thickness "wide" is no
// number, so the slider falls back to 100, and one press of the right arrow stores 101.
TEST_F(SettingsTest, EdgeThicknessShowsOnlyForScrollEdge) {
  auto window = toolkit_test::makeWindow();
  storeDefault(window->engine(), "scroll_style", "scrollbar");
  storeDefault(window->engine(), "edge-scroll-edge-thickness", "wide");
  auto page = new desktop::DesktopSettingPage(window->engine(), SettingsTabKey::display, window->home);
  page->show();
  toolkit_test::settle();
  auto control = [&] { return findNamed<setting_widgets::EdgeThicknessControl>(page, "edgeThickness"); };
  EXPECT_FALSE(control());
  toolkit_test::click(findNamed<desktop_setting_page::Radio>(page, "radio:scrolledge")->button());
  ASSERT_TRUE(waitFor([&] { return control() != nullptr; }));
  EXPECT_DOUBLE_EQ(control()->slider()->value(), 100);
  control()->slider()->setFocus();
  QTest::keyClick(control()->slider(), Qt::Key_Right);
  ASSERT_TRUE(waitFor([] { return storedValue("_peer_options.toml", "edge-scroll-edge-thickness") == std::optional<std::string>("101"); }));
  delete page;
}

// The quality controls are absent under the initial choice and appear once custom is picked, which
// is also what gets stored.
TEST_F(SettingsTest, CustomQualityShowsOnlyForCustom) {
  auto w = openSettings(SettingsTabKey::display);
  EXPECT_FALSE(findNamed<QWidget>(w->page, "customImageQuality"));
  toolkit_test::click(findNamed<desktop_setting_page::Radio>(w->page, "radio:custom")->button());
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "customImageQuality") != nullptr; }));
  EXPECT_EQ(storedValue("_peer_options.toml", "image_quality"), std::optional<std::string>("custom"));
}

}  // namespace
