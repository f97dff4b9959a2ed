#pragma once
// The dialog that asks the ID server, through the core, for a new ID of this device.
namespace engine {
class Engine;
}

namespace dialog {

void changeIdDialog(engine::Engine& window);

}  // namespace dialog
