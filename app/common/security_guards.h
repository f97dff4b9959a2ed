#pragma once
// Built-in guards of the Security settings and the whitelist test they share.
#include <QSize>

namespace engine {
class Engine;
}

namespace common {

// The built-in option of each key is "Y".
bool isUnlockPinDisabled(engine::Engine& window);            // "disable-unlock-pin"
bool isChangeIdDisabled(engine::Engine& window);             // "disable-change-id"
bool isChangePermanentPasswordDisabled(engine::Engine& window);  // "disable-change-permanent-password"

// The option "whitelist" is neither empty nor ",".
bool whitelistNotEmpty(engine::Engine& window);

// The main window while a settings tab is shown in an incoming-only build.
inline constexpr QSize kIncomingOnlySettingsSize{768, 600};
inline QSize getIncomingOnlySettingsSize() { return kIncomingOnlySettingsSize; }

}  // namespace common
