#pragma once
// The "c" entries of the input and control messages: Keyboard, KeyboardResponse, Mouse, Control.
#include "ipc/data_input.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

void write_keyboard_content(JsonObjectWriter& message, const DataKeyboard& keyboard);
void write_keyboard_response_content(JsonObjectWriter& message, const DataKeyboardResponse& response);
void write_mouse_content(JsonObjectWriter& message, const DataMouse& mouse);
void write_control_content(JsonObjectWriter& message, const DataControl& control);

// The "c" entry holding a button's bare name.
void write_mouse_button_entry(JsonObjectWriter& object, MouseButton button);

}  // namespace libkestrio::ipc
