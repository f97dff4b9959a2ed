/*
 * Writes the "c" entry of two kinds of message whose content is itself a tagged value or holds
 * one. The portable service content becomes {"t":name} with a nested "c" when the alternative has
 * data; the privacy mode state becomes a three-element array with a tagged value in the middle.
 */
#include "ipc/write_services.h"

namespace libkestrio::ipc {

void write_data_portable_service_content(JsonObjectWriter& message, const DataPortableService& service) {
  // The name is picked by the variant's index, so kDataPortableServiceNames must list the names in
  // the order of the alternatives. The destructor of tagged closes the object after the visit.
  TaggedValueWriter tagged(message.entry("c"), kDataPortableServiceNames[service.index()]);
  // Empty alternatives fall to the last lambda, which writes nothing and so leaves {"t":name}. An
  // alternative with fields does not match it and needs a lambda of its own to compile.
  std::visit(Overloaded{
                 [&](const portable::AuthToken& token) { write_text(tagged.content(), token.token); },
                 [&](const portable::AuthResult& result) { write_bool(tagged.content(), result.ok); },
                 [&](const portable::ConnCount& count) {
                   // A missing count still writes the nested "c", as null.
                   write_optional(tagged.content(), count.count, write_integer<std::uint64_t>);
                 },
                 [&](const portable::Mouse& mouse) {
                   JsonArrayWriter array(tagged.content());
                   // The elements have no keys, so their order is the format.
                   write_bytes(array.element(), mouse.event);
                   write_integer(array.element(), mouse.value);
                   write_text(array.element(), mouse.text);
                   write_integer(array.element(), mouse.code);
                   write_bool(array.element(), mouse.first_flag);
                   write_bool(array.element(), mouse.second_flag);
                   end_json_array(array);
                 },
                 [&](const portable::Pointer& pointer) {
                   JsonArrayWriter array(tagged.content());
                   write_bytes(array.element(), pointer.event);
                   write_integer(array.element(), pointer.value);
                   end_json_array(array);
                 },
                 [&](const portable::Key& key) { write_bytes(tagged.content(), key.event); },
                 [&](const portable::CmShowElevation& show) { write_bool(tagged.content(), show.show); },
                 []<typename Unit>(const Unit&) requires std::is_empty_v<Unit> {},
             },
             service);
}

void write_privacy_mode_state_content(JsonObjectWriter& message, const data::PrivacyModeState& state) {
  JsonArrayWriter array(message.entry("c"));
  write_integer(array.element(), state.conn_id);
  write_unit_value(array.element(), kPrivacyModeStateNames[static_cast<std::size_t>(state.state)]);
  write_text(array.element(), state.impl_key);
  end_json_array(array);
}

}  // namespace libkestrio::ipc
