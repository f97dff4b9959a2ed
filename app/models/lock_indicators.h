#pragma once
// The local keyboard's Caps, Num and Scroll Lock, read from the X server's keyboard indicators.
#include <optional>

#include "models/input_model.h"

using Display = struct _XDisplay;

namespace remote_input {

// The core keyboard's indicators of the display; none when the server lacks the keyboard extension.
std::optional<models::LockKeys> readLockIndicators(Display* display);
// Those of the X server the application shows its windows on; none when it does not run on X11.
std::optional<models::LockKeys> applicationLockIndicators();

}  // namespace remote_input
