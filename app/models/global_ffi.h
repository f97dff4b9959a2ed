#pragma once
// The window's own session object, never started: its models serve the main and connection-manager windows.
namespace engine {
class Engine;
}

namespace models {

class AbModel;
class FFI;
class PeerTabModel;

// Made once during the window's start-up and registered permanently.
void initGlobalFFI(engine::Engine& window);
// The window's session object; throws std::logic_error before initGlobalFFI.
FFI& globalFFI(engine::Engine& window);

// Its window-wide models.
AbModel& abModel(engine::Engine& window);
PeerTabModel& tabModel(engine::Engine& window);

}  // namespace models
