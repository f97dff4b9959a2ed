/*
 * Hands out the window's one hook table and guards the tab-closing call, since calling an empty
 * std::function throws.
 */
#include "models/window_hooks.h"

#include "engine/engine.h"

namespace models {

WindowHooks& windowHooks(engine::Engine& window) { return window.global<WindowHooks>(); }

void closeConnection(engine::Engine& window, const std::optional<std::string>& peerId) {
  const WindowHooks& hooks = windowHooks(window);
  if (hooks.closeConnection) hooks.closeConnection(peerId);
}

}  // namespace models
