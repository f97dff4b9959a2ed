// A picture of the Security tab, for people to look at: build/screens/settings-security.png.
#include <QDateTime>

#include "common/widgets/dialog/trusted_devices_dialog.h"
#include "common/widgets/dialog/two_factor_dialogs.h"
#include "engine/ui_tasks.h"
#include "settings_fixture.h"
#include "support/screenshot.h"

using namespace settings_test;
using kestrio::standin::Answer;

namespace {

// Repaints first, so that the saved picture shows the present state and not an earlier frame.
void shoot(toolkit_test::ToolkitWindow& window, const QString& name) {
  window.view()->repaint();
  norvane_test::saveScreen(*window.view(), name.toStdString());
}

TEST_F(SettingsTest, SecurityTabScreen) {
  // Unlocked, with the second factor on so that its lower rows show.
  control::script("main_has_valid_2fa_sync", Answer{true});
  auto window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 1000));
  auto page = new desktop::DesktopSettingPage(window->engine(), desktop::SettingsTabKey::safety, window->home);
  // The page is not in a layout here, so it is given the size of its parent to fill the picture.
  page->resize(window->home->size());
  page->show();
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(page, "securityCards") != nullptr; }));
  // The cards exist by now, but parts of them may still be filled in by later events, so the
  // picture waits a little longer.
  test_support::pumpFor(std::chrono::milliseconds(100));
  shoot(*window, "settings-security");
}

// The second factor's set-up dialog and the trusted devices, over the tab.
TEST_F(SettingsTest, SecurityDialogScreens) {
  auto window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 700));
  engine::spawn(dialog::change2fa(window->engine(), {}));
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(window->view(), "qrCode") != nullptr; }));
  test_support::pumpFor(std::chrono::milliseconds(100));
  shoot(*window, "settings-2fa-dialog");
  // The new window is made before the assignment destroys the old one, and the first dialog goes
  // away with its window.
  window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 700));
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  // The times are in milliseconds, 86400000 to a day, which puts the devices 30 and 2 days back.
  // The LL suffix matters: 30 days are 2592000000 ms, more than a 32-bit int holds.
  control::storeTrustedDevices(R"([{"hwid":[1,2],"time":)" + std::to_string(now - 86400000LL * 30) +
                               R"(,"id":"123456789","name":"alice","platform":"Mac OS"},{"hwid":[3],"time":)" +
                               std::to_string(now - 86400000LL * 2) + R"(,"id":"987654321","name":"bob","platform":"Windows"}])");
  engine::spawn(dialog::manageTrustedDeviceDialog(window->engine()));
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(window->view(), "selectAll") != nullptr; }));
  test_support::pumpFor(std::chrono::milliseconds(100));
  shoot(*window, "settings-trusted-devices");
}

}  // namespace
