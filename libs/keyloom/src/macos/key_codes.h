#pragma once
// Virtual key codes of the IPC keyboard keys.
#include "ipc/data_input.h"
#include "macos/injector.h"

namespace keyloom {

// The macOS virtual key code of a key; character keys go through the current layout.
KeyCode key_to_keycode(Injector& injector, const libkestrio::ipc::KeyboardKey& key);

}  // namespace keyloom
