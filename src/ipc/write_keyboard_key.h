#pragma once
// The JSON form and the log text of a KeyboardKey.
#include <cstdint>
#include <string>

#include "ipc/data_input.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

// "Shift", {"Layout":"q"} or {"Raw":36}.
void write_keyboard_key(std::string& out, const KeyboardKey& key);
// The "c" entry of a DataKeyboard object holding a key.
void write_keyboard_key_entry(JsonObjectWriter& object, const KeyboardKey& key);
void write_layout_key(std::string& out, char32_t character);
void write_raw_key(std::string& out, std::uint16_t code);

// Shift, Layout('a') or Raw(36).
void format_keyboard_key(const KeyboardKey& key, std::string& sink);

}  // namespace libkestrio::ipc
