#pragma once
// The "c" entry of Whiteboard messages: [text, CustomEvent].
#include "ipc/data.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

void write_whiteboard_content(JsonObjectWriter& message, const data::Whiteboard& whiteboard);
// {"t":"Cursor","c":{"t":"Cursor","x":..}}, {"t":"Clear"} or {"t":"Exit"}.
void write_custom_event(std::string& out, const CustomEvent& event);

}  // namespace libkestrio::ipc
