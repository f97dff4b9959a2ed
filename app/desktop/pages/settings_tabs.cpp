#include "desktop/pages/settings_tabs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/common.h"
#include "desktop/pages/network_tab.h"
#include "desktop/pages/security_tab.h"

namespace desktop_setting_page {
namespace {

// Tabs whose pages come with later work show their name only.
QWidget* placeholder(engine::Engine& window, const char* labelKey) {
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
  switch (key) {
    case SettingsTabKey::network:
      return networkTab(window);
    case SettingsTabKey::general:
      return placeholder(window, "General");
    case SettingsTabKey::safety:
      return Safety(window);
    case SettingsTabKey::display:
      return placeholder(window, "Display");
    case SettingsTabKey::plugin:
      return placeholder(window, "Plugin");
    case SettingsTabKey::account:
      return placeholder(window, "Account");
    case SettingsTabKey::printer:
      return placeholder(window, "Printer");
    case SettingsTabKey::about:
      return placeholder(window, "About");
  }
  return placeholder(window, "Settings");
}

}  // namespace desktop_setting_page
