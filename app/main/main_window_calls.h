#pragma once
// The main window's duties toward other windows, started once its home page is built.
namespace engine {
class Engine;
}

namespace main {

// Installs the main window's handler, adds the end-of-application listener and subscribes to later deep links.
void startMainWindowCalls(engine::Engine& window);

}  // namespace main
