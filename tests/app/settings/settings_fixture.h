#pragma once
// A window with the Settings page as its home view, and the configuration store's TOML files read back.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/pages/desktop_setting_page.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace settings_test {

namespace control = kestrio::standin::control;

// The value of key in the store's file whose name ends with suffix ("2.toml", "_local.toml"); none when absent.
std::optional<std::string> storedValue(const std::string& suffix, const std::string& key);
// Removes the store's files and forgets what the core holds in memory.
void clearStore();

struct SettingsWindow {
  std::unique_ptr<toolkit_test::ToolkitWindow> window;
  // A window of its own holds the page, so a rebuild of the engine's views leaves it.
  std::unique_ptr<QWidget> host;
  desktop::DesktopSettingPage* page = nullptr;
  engine::Engine& engine() { return window->engine(); }
};

// A window showing a Settings page on the given tab.
std::unique_ptr<SettingsWindow> openSettings(desktop::SettingsTabKey tab = desktop::SettingsTabKey::general);

// The visible widget of type W with this object name under root; null when none.
template <typename W>
W* findNamed(QWidget* root, const QString& name) {
  for (W* w : root->findChildren<W*>(name)) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

bool waitFor(const std::function<bool()>& condition);

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { clearStore(); }
  void TearDown() override { clearStore(); }
};

}  // namespace settings_test
