#pragma once
// The Control menu's entries for a session: elevation, the OS account, typing the clipboard, the other
// session kinds, the note, key sequences, restart, input blocking, switching sides, refresh and screenshot.
#include <QUuid>
#include <memory>
#include <string>
#include <vector>

#include "desktop/widgets/remote_toolbar/menu_entries.h"

class QWidget;

namespace common {
class OverlayDialogManager;
}
namespace engine {
class Engine;
}
namespace models {
class FFI;
}

namespace toolbar {

// context opens the further connections; id is the peer id.
std::vector<TTextMenu> toolbarControls(QWidget* context, const std::string& id, std::shared_ptr<models::FFI> ffi);

// The OS password entry's press and its edit icon's press; the window's edit flag links the two.
void handleOsPasswordAction(engine::Engine& window, QUuid sessionId, common::OverlayDialogManager& dialogManager);
void handleOsPasswordEditIcon(engine::Engine& window, QUuid sessionId, common::OverlayDialogManager& dialogManager);

}  // namespace toolbar
