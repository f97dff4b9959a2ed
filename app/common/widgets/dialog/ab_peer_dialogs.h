#pragma once
// The dialogs that edit one peer of an address book: its note, and the password a shared book keeps for it.
#include <string>

#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace dialog {

// Edits the note of the peer with this ID in the current book; returns once shown.
void editAbPeerNoteDialog(engine::Engine& window, const std::string& id);
// Sets, changes or removes the peer's password in the named book; returns once shown.
void setSharedAbPasswordDialog(engine::Engine& window, const std::string& bookName, const models::Peer& peer);

}  // namespace dialog
