#pragma once
// The plug-ins' entries in a session's toolbar menus, made as the toolbar's own menu entries.
#include <memory>

#include "plugin/desc_ui.h"

namespace models {
class FFI;
}

namespace remote_toolbar {

plugin::MenuEntryMakers pluginMenuEntries(std::shared_ptr<models::FFI> ffi);

}  // namespace remote_toolbar
