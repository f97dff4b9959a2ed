#pragma once
// The main window's handler of calls from other windows, until the home page brings its own.
namespace engine {
class Engine;
}

namespace main {

// Installs the handler, adds the end-of-application listener and subscribes to later deep links.
void startMainWindowCalls(engine::Engine& window);

}  // namespace main
