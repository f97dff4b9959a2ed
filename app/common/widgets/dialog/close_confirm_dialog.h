#pragma once
// Closing a window's tabs: the dialog that confirms closing all of them, and the close handler that the
// session windows give their frame.
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"

namespace engine {
class Engine;
}

namespace dialog {

inline constexpr const char* kConfirmClosingTabs = "enable-confirm-closing-tabs";

// "Warning" / "Disconnect all devices?" with the ticked box "Confirm before closing multiple tabs"; true
// only when confirmed with OK, which stores the box as the local option.
QCoro::Task<bool> closeConfirmDialog(engine::Engine& window);

// The session windows' close handler: with two or more tabs it asks first while the option is on; it
// closes all tabs and answers true unless the user cancelled.
QCoro::Task<bool> closeAllTabsAsked(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller);

}  // namespace dialog
