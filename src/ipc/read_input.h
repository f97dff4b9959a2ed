#pragma once
// Readers of the input and control sub-messages, for either source (TextSource, KeptSource).
#include "ipc/data_input.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

// "Shift", {"Layout": "q"}, {"Raw": 36}, or {"Shift": null}.
template <class S>
bool read_keyboard_key(S& s, KeyboardKey& out);
// "Left" or {"Left": null}.
template <class S>
bool read_mouse_button(S& s, DataMouseButton& out);

template <class S>
bool read_data_mouse(S& s, DataMouse& out);
template <class S>
bool read_data_keyboard(S& s, DataKeyboard& out);
template <class S>
bool read_data_keyboard_response(S& s, DataKeyboardResponse& out);
template <class S>
bool read_data_control(S& s, DataControl& out);

}  // namespace libkestrio::ipc
