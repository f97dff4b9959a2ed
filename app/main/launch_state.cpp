/*
 * Fetches the launch state from the window it is given.
 */
#include "main/launch_state.h"

#include "engine/engine.h"

namespace main {

LaunchState& launchState(engine::Engine& window) { return window.global<LaunchState>(); }

}  // namespace main
