/*
 * Exercises one settings check box at a time and compares what it shows with what the option files
 * hold and which core calls were recorded. Each test scripts the core's answers first, then lets
 * makeRow build the box in a window of its own, then clicks either the box or the row beside it.
 * Tests that expect a change wait for the shown state to move, because storing is not immediate.
 * Tests that expect nothing run the event loop for a moment before they look.
 */
#include <QCheckBox>
#include <QTest>

#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "settings_fixture.h"

using namespace settings_test;
using desktop_setting_page::OptionCheckBox;
using desktop_setting_page::OptionCheckBoxOptions;
using kestrio::standin::Answer;

namespace {

// The window is held next to the plain box pointer because the box lives inside it, so a test
// keeps the whole Row while it uses the box.
struct Row {
  std::unique_ptr<toolkit_test::ToolkitWindow> window;
  OptionCheckBox* box = nullptr;
};

Row makeRow(const std::string& label, const std::string& key, OptionCheckBoxOptions options = {}) {
  Row row;
  row.window = toolkit_test::makeWindow();
  row.box = new OptionCheckBox(row.window->engine(), label, key, std::move(options), row.window->home);
  // This size keeps the point (300, 15) used for clicks beside the box inside the row.
  row.box->resize(400, 30);
  row.box->show();
  toolkit_test::settle();
  return row;
}

void clickBox(OptionCheckBox* box) { QTest::mouseClick(box->box(), Qt::LeftButton); }

TEST_F(SettingsTest, ClicksStoreWhatTheRulesSayAndTheRowShowsWhatIsStored) {
  struct Case {
    const char* label;
    const char* key;
    bool isServer;
    bool customClient;
    bool startsOn;
    std::optional<std::string> afterFirst, afterSecond;
  };
  // A missing value means that the file has no entry. In the first case the option starts on, one
  // click stores "N" and the next removes the entry, while a custom client writes "Y" instead.
  const std::vector<Case> cases = {
      {"Adaptive bitrate", "enable-abr", true, false, true, "N", std::nullopt},
      {"Adaptive bitrate", "enable-abr", true, true, true, "N", "Y"},
      {"Enable UDP hole punching", "enable-udp-punch", false, false, true, "N", "Y"},
      {"Allow linux headless", "allow-linux-headless", true, false, false, "Y", std::nullopt},
      {"Allow linux headless", "allow-linux-headless", true, true, false, "Y", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.customClient ? " custom" : ""));
    clearStore();
    if (c.customClient) control::script("is_custom_client", Answer{true});
    auto row = makeRow(c.label, c.key, {.isServer = c.isServer});
    const std::string file = c.isServer ? "2.toml" : "_local.toml";
    EXPECT_EQ(row.box->shown(), c.startsOn);
    EXPECT_EQ(row.box->label()->text().toStdString(), c.label);
    clickBox(row.box);
    ASSERT_TRUE(waitFor([&] { return row.box->shown() != c.startsOn; }));
    EXPECT_EQ(storedValue(file, c.key), c.afterFirst);
    EXPECT_TRUE(row.box->box()->isChecked() != c.startsOn);
    QTest::mouseClick(row.box, Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));  // the row, beside the box
    ASSERT_TRUE(waitFor([&] { return row.box->shown() == c.startsOn; }));
    EXPECT_EQ(storedValue(file, c.key), c.afterSecond);
  }
}

TEST_F(SettingsTest, ReversedBoxStoresOffWhenTicked) {
  std::vector<bool> updates;
  auto row = makeRow("Deny LAN discovery", "enable-lan-discovery",
                     {.reverse = true, .update = [&](bool v) { updates.push_back(v); }});
  EXPECT_FALSE(row.box->shown());
  clickBox(row.box);
  ASSERT_TRUE(waitFor([&] { return row.box->shown(); }));
  EXPECT_EQ(storedValue("2.toml", "enable-lan-discovery"), "N");
  // The callback receives the option's value, not the tick: the box now shows true, yet update got
  // false, matching the stored "N".
  EXPECT_EQ(updates, std::vector<bool>{false});
}

TEST_F(SettingsTest, FixedOptionIsNotGreyedAndIgnoresClicks) {
  control::script("main_is_option_fixed", Answer{true});
  auto row = makeRow("Adaptive bitrate", "enable-abr");
  EXPECT_FALSE(row.box->interactive());
  EXPECT_FALSE(row.box->label()->styleSheet().contains("color"));
  clickBox(row.box);
  QTest::mouseClick(row.box, Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(row.box->shown());
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
}

TEST_F(SettingsTest, FakeValueShowsGreyedAndIgnoresClicks) {
  // With nothing stored this option shows as on, as the first test proves, so an unticked box here
  // can come only from fakeValue.
  auto row = makeRow("Adaptive bitrate", "enable-abr", {.enabled = true, .fakeValue = false});
  EXPECT_FALSE(row.box->shown());
  EXPECT_FALSE(row.box->box()->isEnabled());
  EXPECT_TRUE(row.box->label()->styleSheet().contains("color"));
  QTest::mouseClick(row.box, Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(row.box->shown());
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
}

TEST_F(SettingsTest, DecliningSetterLeavesTheBox) {
  // Declared before the row because the setter captures it by reference.
  bool asked = false;
  auto row = makeRow("note-at-conn-end-tip", "allow-ask-for-note",
                     {.isServer = false, .optSetter = [&](std::string, bool) -> QCoro::Task<> {
                        asked = true;
                        co_return;
                      }});
  clickBox(row.box);
  ASSERT_TRUE(waitFor([&] { return asked; }));
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(row.box->shown());
  EXPECT_FALSE(row.box->box()->isChecked());
  EXPECT_EQ(storedValue("_local.toml", "allow-ask-for-note"), std::nullopt);
}

}  // namespace
