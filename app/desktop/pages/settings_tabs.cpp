/*
 * Picks the page for a settings tab: every key of the enum has its own builder, and a value
 * outside the enum gets a plain page with the translated "Settings".
 */
#include "desktop/pages/settings_tabs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/common.h"
#include "desktop/pages/about_tab.h"
#include "desktop/pages/account_tab.h"
#include "desktop/pages/display_tab.h"
#include "desktop/pages/general_tab.h"
#include "desktop/pages/network_tab.h"
#include "desktop/pages/plugin_tab.h"
#include "desktop/pages/printer_tab.h"
#include "desktop/pages/security_tab.h"

namespace desktop_setting_page {
namespace {

// Tabs whose pages come with later work show their name only.
QWidget* placeholder(engine::Engine& window, const char* labelKey) {
  // The page is returned without a parent, for the caller to place. The stretch below the label
  // keeps it at the top.
  auto page = new QWidget;
  auto column = new QVBoxLayout(page);
  auto label = new QLabel(QString::fromStdString(common::translate(window, labelKey)));
  label->setObjectName("settingsPlaceholder");
  label->setStyleSheet("font-size: 20px;");
  column->addWidget(label);
  column->addStretch(1);
  return page;
}

}  // namespace

QWidget* makeSettingsTab(engine::Engine& window, desktop::SettingsTabKey key) {
  using desktop::SettingsTabKey;
  // There is no default case, so compilers that check switches over enums can report a key added
  // without a page. As each case returns, the line after the switch is reached only by a value
  // that is no member.
  switch (key) {
    case SettingsTabKey::network:
      return networkTab(window);
    case SettingsTabKey::general:
      return generalTab(window);
    case SettingsTabKey::safety:
      return Safety(window);
    case SettingsTabKey::display:
      return displayTab(window);
    case SettingsTabKey::plugin:
      return pluginTab(window);
    case SettingsTabKey::account:
      return accountTab(window);
    case SettingsTabKey::printer:
      return printerTab(window);
    case SettingsTabKey::about:
      return aboutTab(window);
  }
  return placeholder(window, "Settings");
}

}  // namespace desktop_setting_page
