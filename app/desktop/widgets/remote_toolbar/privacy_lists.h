#pragma once
// The Display menu's privacy-mode check items: one per implementation the peer offers, or a single
// "Privacy mode" item. Turning it on may be refused for the shown display; every toggle is stamped on the
// window's privacy-mode clock.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/widgets/remote_toolbar/menu_entries.h"

namespace models {
class FFI;
}

namespace toolbar {

// state: the key of the implementation in use, empty while privacy mode is off.
std::vector<TToggleMenu> toolbarPrivacyMode(const std::string& state, std::shared_ptr<models::FFI> ffi);

// Whether turning the implementation on or off is allowed on the shown display; a refusal shows
// "Please switch to Display 1 first".
bool checkDisplayAllowedForPrivacyMode(models::FFI& ffi, const std::string& implKey, std::optional<bool> on);

}  // namespace toolbar
