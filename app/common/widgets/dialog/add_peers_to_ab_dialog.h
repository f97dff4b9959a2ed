#pragma once
// Adds peers to a writable address book that the user picks; with only the personal book, adds at once.
#include <vector>

#include <qcoro/qcorotask.h>

#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace dialog {

// The peers go without their password and hash. Completes once the dialog is shown, or once the direct
// add has finished.
QCoro::Task<> addPeersToAbDialog(engine::Engine& window, std::vector<models::Peer> peers);

}  // namespace dialog
