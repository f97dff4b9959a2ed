/*
 * Checks the Network tab: which rows and dividers its card shows, how the administrator lock
 * disables them, and what the switches and the proxy dialog write to "2.toml". Rows are found by
 * "tile:" plus their title key. Both the core's answer about the public server and an unlock
 * change the tab after it is first shown, so widgets are looked up again after each wait. The
 * proxy tests share a fixture that opens the dialog with a real click, so their bodies start with
 * it on screen.
 */
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "common/common.h"
#include "desktop/pages/network_tab.h"
#include "desktop/pages/setting_controls.h"
#include "engine/ui_tasks.h"
#include "settings_fixture.h"
#include "toolkit_fixture.h"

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
    // Positions are mapped to the card because a row may sit inside nested widgets, where its own
    // y would not compare with the others.
    if (name == "networkDivider") found.emplace_back(child->mapTo(card, QPoint(0, 0)).y(), "D");
    if (name.startsWith("tile:")) found.emplace_back(child->mapTo(card, QPoint(0, 0)).y(), name.mid(5).toStdString());
  }
  // findChildren follows the widget tree, not the screen. Pairs sort by y first, which gives the
  // order from top to bottom.
  std::sort(found.begin(), found.end());
  std::vector<std::string> items;
  for (auto& f : found) items.push_back(f.second);
  return items;
}

TEST_F(SettingsTest, NetworkCardHasOneDividerBetweenShownRows) {
  // Each bit of mask hides one row: 1 the server, 2 the proxy, 4 the websocket. With both kinds of
  // server that makes 16 combinations.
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
      // A server of one's own adds two rows. Mask 5 hides server and websocket, so with an own
      // server the sum is 0 + 1 + 0 + 2 = 3.
      const size_t expected = (mask & 1 ? 0 : 1) + (mask & 2 ? 0 : 1) + (mask & 4 ? 0 : 1) + (publicServer ? 0 : 2);
      auto rowCount = [&] {
        const std::vector<std::string> shown = cardItems(w->page);
        return static_cast<size_t>(
            std::count_if(shown.begin(), shown.end(), [](const std::string& i) { return i != "D"; }));
      };
      // The page is built again once the core has said whether the server is the public one.
      if (mask != 7) EXPECT_TRUE(waitFor([&] { return rowCount() == expected; })) << rowCount();
      auto items = cardItems(w->page);
      // With all three rows hidden the whole card is gone, even for an own server, where the
      // formula would give 2. That is why the wait above leaves this mask out.
      if (mask == 7) {
        EXPECT_TRUE(items.empty());
        EXPECT_FALSE(findNamed<QWidget>(w->page, "networkCard"));
        continue;
      }
      std::vector<std::string> rows;
      for (size_t i = 0; i < items.size(); ++i) {
        const bool divider = items[i] == "D";
        if (divider) {
          // A divider needs a row on both sides, which rules out one at the top, one at the bottom
          // and two in a row.
          EXPECT_TRUE(i > 0 && i + 1 < items.size() && items[i - 1] != "D" && items[i + 1] != "D") << i;
        } else {
          // Two rows may not touch either. Together with the divider check, n rows must have
          // exactly n - 1 dividers.
          if (i > 0) EXPECT_EQ(items[i - 1], "D") << items[i];
          rows.push_back(items[i]);
        }
      }
      EXPECT_EQ(rows.size(), expected);
    }
  }
}

TEST_F(SettingsTest, DisableUdpStoresYesAndNo) {
  // The row for UDP belongs to the two that appear only with an own server.
  control::script("main_is_using_public_server", Answer{false});
  auto w = openSettings(SettingsTabKey::network);
  // Uses the found row without a null check, so it may be called only after the wait below has
  // seen the row.
  auto udpBox = [&] { return findNamed<QWidget>(w->page, "tile:Disable UDP")->findChild<QCheckBox*>("switch"); };
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "tile:Disable UDP") != nullptr; }));
  EXPECT_FALSE(udpBox()->isChecked());
  QTest::mouseClick(udpBox(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "disable-udp") == std::optional<std::string>("Y"); }));
  // The file can be ahead of the widget. The second click toggles what the box shows, so it has to
  // wait until the box is checked.
  ASSERT_TRUE(waitFor([&] { return udpBox()->isChecked(); }));
  QTest::mouseClick(udpBox(), Qt::LeftButton);
  // Switching off writes an explicit "N" and does not remove the key.
  ASSERT_TRUE(waitFor([&] { return storedValue("2.toml", "disable-udp") == std::optional<std::string>("N"); }));
}

TEST_F(SettingsTest, InstalledProgramShowsRowsThatReactOnlyAfterUnlocking) {
  control::script("main_is_installed", Answer{true});
  control::script("main_check_super_user_permission", Answer{true});
  auto w = openSettings(SettingsTabKey::network);
  auto tile = [&] { return findNamed<QWidget>(w->page, "tile:Use WebSocket"); };
  ASSERT_TRUE(tile());
  // An installed program starts with the tab locked: its rows stay visible but are disabled, and
  // Qt disables the switch along with its row.
  EXPECT_FALSE(tile()->isEnabled());
  EXPECT_FALSE(tile()->findChild<QCheckBox*>("switch")->isEnabled());
  auto lockCard = findNamed<QWidget>(w->page, "lockCard");
  ASSERT_TRUE(lockCard);
  toolkit_test::click(lockCard->findChild<QPushButton*>());
  // The row may be replaced during the unlock, so it is found anew and checked for null on each
  // try.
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
  // The question has been asked by now; the pause lets its refusal arrive, so that a wrong unlock
  // would be seen.
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(findNamed<QWidget>(w->page, "lockCard"));
  EXPECT_FALSE(findNamed<QWidget>(w->page, "tile:Use WebSocket")->isEnabled());
}

// The proxy dialog, opened by a click on the Network tab's row; it stands over the window's view.
class ProxyDialogTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    w = openSettings(SettingsTabKey::network);
    QWidget* row = findNamed<QWidget>(w->page, "tile:Socks5/Http(s) Proxy");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // open dialog.
    ASSERT_TRUE(waitFor([&] { return edit("proxyServer") != nullptr; })) << "the proxy dialog did not open";
  }
  void TearDown() override {
    // The window goes first, while what the base fixture set up is still there.
    w.reset();
    SettingsTest::TearDown();
  }
  // The line edit of the dialog's field with this name; null once the dialog is gone.
  QLineEdit* edit(const QString& name) {
    QWidget* field = findNamed<QWidget>(w->window->view(), name);
    return field ? field->findChild<QLineEdit*>() : nullptr;
  }
  void type(const QString& name, const QString& text) {
    QLineEdit* line = edit(name);
    // A failed assertion leaves only this helper; the test that called it carries on.
    ASSERT_NE(line, nullptr) << name.toStdString();
    // The click gives the field the focus before the keys are sent, as it would for a user.
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClicks(line, text);
  }
  void press(const QString& text) {
    // Looks for the translated text, so the test does not depend on the language in use.
    auto button = toolkit_test::findByText<QPushButton>(w->window->view(), QString::fromStdString(common::translate(w->engine(), text.toStdString())));
    ASSERT_NE(button, nullptr) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::unique_ptr<SettingsWindow> w;
};

TEST_F(ProxyDialogTest, OkSavesTheProxyWithItsPasswordSealed) {
  type("proxyServer", "127.0.0.1:1080");
  type("proxyUsername", "alice");
  type("proxyPassword", "s3cret");
  press("OK");
  // The closed dialog marks the end of the save, so the calls and the file are read only after it.
  ASSERT_TRUE(waitFor([&] { return edit("proxyServer") == nullptr; })) << "OK did not close the dialog";
  const auto calls = control::callsOf("main_set_socks");
  ASSERT_EQ(calls.size(), 1u);
  // The core is handed the password as typed; it is sealed on the way into the file, as the checks
  // below show.
  EXPECT_EQ(calls[0].values(), nlohmann::json::array({"127.0.0.1:1080", "alice", "s3cret"}));
  EXPECT_EQ(storedValue("2.toml", "proxy"), "127.0.0.1:1080");
  EXPECT_EQ(storedValue("2.toml", "username"), "alice");
  const std::optional<std::string> password = storedValue("2.toml", "password");
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->find("s3cret"), std::string::npos) << "the password is stored in the clear";
  // rfind with position 0 can match only at the start, so this tests for the prefix "00".
  EXPECT_EQ(password->rfind("00", 0), 0u) << *password;

  // Opened again, the dialog shows what was stored, the password opened again.
  QTest::mouseClick(findNamed<QWidget>(w->page, "tile:Socks5/Http(s) Proxy"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return edit("proxyServer") != nullptr; }));
  EXPECT_EQ(edit("proxyServer")->text(), "127.0.0.1:1080");
  EXPECT_EQ(edit("proxyPassword")->text(), "s3cret");
}

TEST_F(ProxyDialogTest, CancelAndEscapeSaveNothing) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    // SetUp leaves the dialog open for the Cancel pass. That pass closes it, so the Escape pass
    // has to open it again.
    if (!edit("proxyServer")) {
      QTest::mouseClick(findNamed<QWidget>(w->page, "tile:Socks5/Http(s) Proxy"), Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] { return edit("proxyServer") != nullptr; }));
    }
    type("proxyServer", "127.0.0.1:1080");
    type("proxyPassword", "s3cret");
    if (escape) {
      // The key goes to a field inside the dialog, so Escape must work while the user is typing.
      QTest::keyClick(edit("proxyPassword"), Qt::Key_Escape);
    } else {
      press("Cancel");
    }
    ASSERT_TRUE(waitFor([&] { return edit("proxyServer") == nullptr; })) << "the dialog stayed";
    // Gives a save that was started by mistake time to reach the core before its absence is
    // asserted.
    test_support::pumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(control::callsOf("main_set_socks").empty());
    EXPECT_EQ(storedValue("2.toml", "proxy"), std::nullopt);
    EXPECT_EQ(storedValue("2.toml", "password"), std::nullopt);
  }
}

}  // namespace
