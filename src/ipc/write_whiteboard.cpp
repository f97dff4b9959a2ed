/*
 * Writes whiteboard messages as a text followed by a tagged event, where only the Cursor event has
 * content.
 */
#include "ipc/write_whiteboard.h"

namespace libkestrio::ipc {

void write_custom_event(std::string& out, const CustomEvent& event) {
  // The index of the variant selects the name, so kCustomEventNames must follow the order of the
  // alternatives.
  TaggedValueWriter tagged(out, kCustomEventNames[event.index()]);
  if (const auto* cursor = std::get_if<Cursor>(&event)) {
    // The cursor record carries its own tag before its fields.
    JsonObjectWriter content(tagged.content());
    write_text_entry(content, "t", "Cursor");
    write_float_entry(content, "x", cursor->x);
    write_float_entry(content, "y", cursor->y);
    // Written as an unsigned decimal: 0xffff0000 becomes 4294901760.
    write_uint32_entry(content, "argb", cursor->argb);
    write_int32_entry(content, "btns", cursor->btns);
    write_text_entry(content, "text", cursor->text);
    end_json_object(content);
  }
}

void write_whiteboard_content(JsonObjectWriter& message, const data::Whiteboard& whiteboard) {
  JsonArrayWriter array(message.entry("c"));
  write_text(array.element(), whiteboard.text);
  write_custom_event(array.element(), whiteboard.event);
  end_json_array(array);
}

}  // namespace libkestrio::ipc
