#include "utils/launch_state.h"

#include "engine/engine.h"

namespace utils {

LaunchState& launchState(engine::Engine& window) { return window.global<LaunchState>(); }

}  // namespace utils
