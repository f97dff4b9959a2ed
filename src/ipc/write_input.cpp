/*
 * Writes the "c" entry of keyboard, mouse and control messages, each as a nested tagged value
 * whose name comes from a table indexed by the variant's index. Those tables must therefore follow
 * the order of the alternatives. Handlers that produce a plain value use content(), while those
 * whose helper writes its own entry are given object().
 */
#include "ipc/write_input.h"

#include "ipc/write_keyboard_key.h"

namespace libkestrio::ipc {
namespace {

// Coordinates go out by position, x before y: 10 and -5 give [10,-5].
void write_int32_pair(std::string& out, std::int32_t first, std::int32_t second) {
  JsonArrayWriter array(out);
  write_integer(array.element(), first);
  write_integer(array.element(), second);
  end_json_array(array);
}

}  // namespace

// Writes the "c" key itself, so callers pass the enclosing object and must not open the content
// first. The enum value is the table index.
void write_mouse_button_entry(JsonObjectWriter& object, MouseButton button) {
  write_text_entry(object, "c", kMouseButtonNames[static_cast<std::size_t>(button)]);
}

void write_keyboard_content(JsonObjectWriter& message, const DataKeyboard& keyboard) {
  TaggedValueWriter tagged(message.entry("c"), kDataKeyboardNames[keyboard.index()]);
  // Only Sequence carries text; the other alternatives share the generic handler and must have a
  // key member.
  std::visit(Overloaded{
                 [&](const keyboard::Sequence& sequence) { write_text(tagged.content(), sequence.text); },
                 [&](const auto& key_event) { write_keyboard_key_entry(tagged.object(), key_event.key); },
             },
             keyboard);
}

void write_keyboard_response_content(JsonObjectWriter& message, const DataKeyboardResponse& response) {
  TaggedValueWriter tagged(message.entry("c"), kDataKeyboardResponseNames[response.index()]);
  // std::get throws if the response holds another alternative, so adding one means branching here.
  write_bool(tagged.content(), std::get<keyboard_response::GetKeyState>(response).state);
}

void write_mouse_content(JsonObjectWriter& message, const DataMouse& mouse) {
  TaggedValueWriter tagged(message.entry("c"), kDataMouseNames[mouse.index()]);
  // Refresh carries no data, so its handler adds nothing after the name.
  std::visit(Overloaded{
                 [&](const mouse::MoveTo& move) { write_int32_pair(tagged.content(), move.x, move.y); },
                 [&](const mouse::MoveRelative& move) { write_int32_pair(tagged.content(), move.x, move.y); },
                 [&](const mouse::Down& down) { write_mouse_button_entry(tagged.object(), down.button); },
                 [&](const mouse::Up& up) { write_mouse_button_entry(tagged.object(), up.button); },
                 [&](const mouse::Click& click) { write_mouse_button_entry(tagged.object(), click.button); },
                 [&](const mouse::ScrollX& scroll) { write_integer(tagged.content(), scroll.value); },
                 [&](const mouse::ScrollY& scroll) { write_integer(tagged.content(), scroll.value); },
                 [](const mouse::Refresh&) {},
             },
             mouse);
}

void write_control_content(JsonObjectWriter& message, const DataControl& control) {
  TaggedValueWriter tagged(message.entry("c"), kDataControlNames[control.index()]);
  // As with the keyboard response, this works only while Resolution is the alternative held.
  const auto& resolution = std::get<control::Resolution>(control);
  JsonObjectWriter content(tagged.content());
  write_int32_entry(content, "minx", resolution.minx);
  write_int32_entry(content, "maxx", resolution.maxx);
  write_int32_entry(content, "miny", resolution.miny);
  write_int32_entry(content, "maxy", resolution.maxy);
  end_json_object(content);
}

}  // namespace libkestrio::ipc
