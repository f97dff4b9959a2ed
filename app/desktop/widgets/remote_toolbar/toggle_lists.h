#pragma once
// The check items of the Display menu (session and cursor switches) and of the Keyboard menu (input
// switches); almost every one mirrors a session toggle option of the core.
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "desktop/widgets/remote_toolbar/menu_entries.h"

namespace models {
class FFI;
}

namespace toolbar {

QCoro::Task<std::vector<TToggleMenu>> toolbarDisplayToggle(std::string id, std::shared_ptr<models::FFI> ffi);
// Building it may switch the remote cursor on while it is followed.
QCoro::Task<std::vector<TToggleMenu>> toolbarCursor(std::string id, std::shared_ptr<models::FFI> ffi);
std::vector<TToggleMenu> toolbarKeyboardToggles(std::shared_ptr<models::FFI> ffi);

}  // namespace toolbar
