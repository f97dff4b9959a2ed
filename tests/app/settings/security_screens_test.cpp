// A picture of the Security tab, for people to look at: build/screens/settings-security.png.
#include <QDir>

#include "settings_fixture.h"

using namespace settings_test;
using kestrio::standin::Answer;

namespace {

TEST_F(SettingsTest, SecurityTabScreen) {
  // Unlocked, with the second factor on so that its lower rows show.
  control::script("main_has_valid_2fa_sync", Answer{true});
  auto window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 1000));
  auto page = new desktop::DesktopSettingPage(window->engine(), desktop::SettingsTabKey::safety, window->home);
  page->resize(window->home->size());
  page->show();
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(page, "securityCards") != nullptr; }));
  test_support::pumpFor(std::chrono::milliseconds(100));
  QDir().mkpath(NORVANE_SCREENS_DIR);
  const QString file = QString(NORVANE_SCREENS_DIR) + "/settings-security.png";
  window->view()->repaint();
  EXPECT_TRUE(window->view()->grab().save(file, "PNG")) << file.toStdString();
}

}  // namespace
