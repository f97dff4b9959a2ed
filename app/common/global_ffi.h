#pragma once
// The window's own session object, never started: its models serve the main and connection-manager windows.
#include <memory>

namespace engine {
class Engine;
}

namespace models {
class FFI;
}

namespace common {

// Made once during the window's start-up and registered permanently.
void initGlobalFFI(engine::Engine& window);
// The window's session object; throws std::logic_error before initGlobalFFI.
models::FFI& globalFFI(engine::Engine& window);

}  // namespace common
