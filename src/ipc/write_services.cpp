#include "ipc/write_services.h"

namespace libkestrio::ipc {

void write_data_portable_service_content(JsonObjectWriter& message, const DataPortableService& service) {
  TaggedValueWriter tagged(message.entry("c"), kDataPortableServiceNames[service.index()]);
  std::visit(Overloaded{
                 [&](const portable::AuthToken& token) { write_text(tagged.content(), token.token); },
                 [&](const portable::AuthResult& result) { write_bool(tagged.content(), result.ok); },
                 [&](const portable::ConnCount& count) {
                   write_optional(tagged.content(), count.count, write_integer<std::uint64_t>);
                 },
                 [&](const portable::Mouse& mouse) {
                   std::string& out = tagged.content();
                   out += '[';
                   write_bytes(out, mouse.event);
                   out += ',';
                   write_integer(out, mouse.value);
                   out += ',';
                   write_text(out, mouse.text);
                   out += ',';
                   write_integer(out, mouse.code);
                   out += ',';
                   write_bool(out, mouse.first_flag);
                   out += ',';
                   write_bool(out, mouse.second_flag);
                   out += ']';
                 },
                 [&](const portable::Pointer& pointer) {
                   std::string& out = tagged.content();
                   out += '[';
                   write_bytes(out, pointer.event);
                   out += ',';
                   write_integer(out, pointer.value);
                   out += ']';
                 },
                 [&](const portable::Key& key) { write_bytes(tagged.content(), key.event); },
                 [&](const portable::CmShowElevation& show) { write_bool(tagged.content(), show.show); },
                 []<typename Unit>(const Unit&) requires std::is_empty_v<Unit> {},
             },
             service);
}

void write_privacy_mode_state_content(JsonObjectWriter& message, const data::PrivacyModeState& state) {
  std::string& out = message.entry("c");
  out += '[';
  write_integer(out, state.conn_id);
  out += ',';
  write_unit_value(out, kPrivacyModeStateNames[static_cast<std::size_t>(state.state)]);
  out += ',';
  write_text(out, state.impl_key);
  out += ']';
}

}  // namespace libkestrio::ipc
