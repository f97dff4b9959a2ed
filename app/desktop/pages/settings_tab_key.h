#pragma once
// The tabs of the Settings page, in their order.
#include <string>

namespace desktop {

enum class SettingsTabKey { general, safety, network, display, plugin, account, printer, about };

// "SettingsTabKey." and the member name.
std::string settingsTabKeyText(SettingsTabKey key);

}  // namespace desktop
