#include <QCheckBox>
#include <QFrame>
#include <QTest>

#include "desktop/pages/network_tab.h"
#include "desktop/pages/setting_controls.h"
#include "engine/ui_tasks.h"
#include "settings_fixture.h"

using namespace settings_test;
using desktop::SettingsTabKey;
using kestrio::standin::Answer;

namespace {

// The card's rows and dividers, top to bottom: "D" for a divider, else the row's title key.
std::vector<std::string> cardItems(QWidget* root) {
  std::vector<std::pair<int, std::string>> found;
  QWidget* card = findNamed<QWidget>(root, "networkCard");
  if (!card) return {};
  for (QWidget* child : card->findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    const QString name = child->objectName();
    if (name == "networkDivider") found.emplace_back(child->mapTo(card, QPoint(0, 0)).y(), "D");
    if (name.startsWith("tile:")) found.emplace_back(child->mapTo(card, QPoint(0, 0)).y(), name.mid(5).toStdString());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> items;
  for (auto& f : found) items.push_back(f.second);
  return items;
}

TEST_F(SettingsTest, NetworkCardHasOneDividerBetweenShownRows) {
  for (int mask = 0; mask < 8; ++mask) {
    for (bool publicServer : {true, false}) {
      SCOPED_TRACE(std::to_string(mask) + (publicServer ? " public" : " own server"));
      clearStore();
      control::setBuiltinOption("hide-server-settings", mask & 1 ? "Y" : "");
      control::setBuiltinOption("hide-proxy-settings", mask & 2 ? "Y" : "");
      control::setBuiltinOption("hide-websocket-settings", mask & 4 ? "Y" : "");
      control::script("main_is_using_public_server", Answer{publicServer});
      auto w = openSettings(SettingsTabKey::network);
      test_support::pumpFor(std::chrono::milliseconds(30));
      auto items = cardItems(w->page);
      if (mask == 7) {
        EXPECT_TRUE(items.empty());
        EXPECT_FALSE(findNamed<QWidget>(w->page, "networkCard"));
        continue;
      }
      std::vector<std::string> rows;
      for (size_t i = 0; i < items.size(); ++i) {
        const bool divider = items[i] == "D";
        if (divider) {
          EXPECT_TRUE(i > 0 && i + 1 < items.size() && items[i - 1] != "D" && items[i + 1] != "D") << i;
        } else {
          if (i > 0) EXPECT_EQ(items[i - 1], "D") << items[i];
          rows.push_back(items[i]);
        }
      }
      const size_t expected = (mask & 1 ? 0 : 1) + (mask & 2 ? 0 : 1) + (mask & 4 ? 0 : 1) + (publicServer ? 0 : 2);
      EXPECT_EQ(rows.size(), expected);
    }
  }
}

TEST_F(SettingsTest, DisableUdpStoresYesAndNo) {
  control::script("main_is_using_public_server", Answer{false});
  auto w = openSettings(SettingsTabKey::network);
  auto udpBox = [&] { return findNamed<QWidget>(w->page, "tile:Disable UDP")->findChild<QCheckBox*>("switch"); };
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "tile:Disable UDP") != nullptr; }));
  EXPECT_FALSE(udpBox()->isChecked());
  QTest::mouseClick(udpBox(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "disable-udp") == std::optional<std::string>("Y"); }));
  ASSERT_TRUE(waitFor([&] { return udpBox()->isChecked(); }));
  QTest::mouseClick(udpBox(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "disable-udp") == std::optional<std::string>("N"); }));
}

TEST_F(SettingsTest, InstalledProgramShowsRowsThatReactOnlyAfterUnlocking) {
  control::script("main_is_installed", Answer{true});
  control::script("main_check_super_user_permission", Answer{true});
  auto w = openSettings(SettingsTabKey::network);
  auto tile = [&] { return findNamed<QWidget>(w->page, "tile:Use WebSocket"); };
  ASSERT_TRUE(tile());
  EXPECT_FALSE(tile()->isEnabled());
  EXPECT_FALSE(tile()->findChild<QCheckBox*>("switch")->isEnabled());
  auto lockCard = findNamed<QWidget>(w->page, "lockCard");
  ASSERT_TRUE(lockCard);
  toolkit_test::click(lockCard->findChild<QPushButton*>());
  ASSERT_TRUE(waitFor([&] { return tile() && tile()->isEnabled(); }));
  EXPECT_FALSE(findNamed<QWidget>(w->page, "lockCard"));
  QTest::mouseClick(tile()->findChild<QCheckBox*>("switch"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "allow-websocket") == std::optional<std::string>("Y"); }));
}

TEST_F(SettingsTest, RefusedAdministratorRightsKeepTheTabLocked) {
  control::script("main_is_installed", Answer{true});
  control::script("main_check_super_user_permission", Answer{false});
  auto w = openSettings(SettingsTabKey::network);
  toolkit_test::click(findNamed<QWidget>(w->page, "lockCard")->findChild<QPushButton*>());
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_check_super_user_permission").empty(); }));
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(findNamed<QWidget>(w->page, "lockCard"));
  EXPECT_FALSE(findNamed<QWidget>(w->page, "tile:Use WebSocket")->isEnabled());
}

}  // namespace
