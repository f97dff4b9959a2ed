#pragma once
// The page of each setting tab.
#include <QWidget>

#include "desktop/pages/settings_tab_key.h"

namespace engine {
class Engine;
}

namespace desktop_setting_page {

QWidget* makeSettingsTab(engine::Engine& window, desktop::SettingsTabKey key);

}  // namespace desktop_setting_page
