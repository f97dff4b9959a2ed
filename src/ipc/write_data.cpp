/*
 * Turns a Data value into JSON by appending to one string from start to end. write_data opens the
 * message object, writes the "t" entry from the variant's name, lets write_content add the "c"
 * entry for the alternative held, and closes the object. Small contents are written in place,
 * while larger ones go to the writers for input, records, services, file system and whiteboard.
 * The nested writers append to the same string, so an inner object or array must be ended before
 * the outer one is used again.
 */
#include "ipc/write_data.h"

#include <type_traits>

#include "ipc/write_fs.h"
#include "ipc/write_input.h"
#include "ipc/write_records.h"
#include "ipc/write_services.h"
#include "ipc/write_whiteboard.h"

namespace libkestrio::ipc {
namespace {

// Only a starting size: the string still grows for longer messages, and short ones avoid repeated
// reallocation.
constexpr std::size_t kInitialTextCapacity = 128;

// The "c" key is written before the optional is looked at, so the entry is there for an empty
// value too. Leaving "c" out is kept for the unit variants.
void write_optional_text_content(JsonObjectWriter& message, const std::optional<std::string>& text) {
  write_optional(message.entry("c"), text, [](std::string& out, const std::string& value) {
    write_text(out, value);
  });
}
// Signed and unsigned contents have separate helpers, so a count above the int64 range is not
// turned negative by a conversion on the way.
void write_number_content(JsonObjectWriter& message, std::int64_t number) {
  write_integer(message.entry("c"), number);
}
void write_count_content(JsonObjectWriter& message, std::uint64_t count) {
  write_integer(message.entry("c"), count);
}
void write_bool_content(JsonObjectWriter& message, bool value) { write_bool(message.entry("c"), value); }
void write_text_pair_content(JsonObjectWriter& message, const std::pair<std::string, std::string>& pair) {
  write_text_pair(message.entry("c"), pair);
}

// The visitor picks a handler by the alternative's type, not by its index. Once a handler has
// called entry("c"), the key and colon are in the output, so it must append exactly one JSON
// value. A new alternative that has members does not compile until it gets a handler, because the
// last lambda accepts only empty types.
void write_content(JsonObjectWriter& message, const Data& value) {
  std::visit(
      Overloaded{
          [&](const data::Login& v) { write_login_content(message, v); },
          [&](const data::ChatMessage& v) {
            // A record becomes an object under "c": the text hi gives "c":{"text":"hi"}. The inner
            // writer tracks its own commas, apart from those of the message.
            JsonObjectWriter c(message.entry("c"));
            write_text_entry(c, "text", v.text);
            end_json_object(c);
          },
          [&](const data::SwitchPermission& v) {
            JsonObjectWriter c(message.entry("c"));
            write_text_entry(c, "name", v.name);
            write_bool_entry(c, "enabled", v.enabled);
            // Closes only the inner object; the message's own brace is added later by write_data.
            end_json_object(c);
          },
          [&](const data::SystemInfo& v) { write_optional_text_content(message, v.value); },
          [&](const data::ClickTime& v) { write_number_content(message, v.value); },
          [&](const data::MouseMoveTime& v) { write_number_content(message, v.value); },
          [&](const data::UserSid& v) {
            // The template argument is spelled out because a function template passed as a
            // callable has no call arguments to deduce its type from.
            write_optional(message.entry("c"), v.value, write_integer<std::uint32_t>);
          },
          [&](const data::OnlineStatus& v) {
            // The pair is written by position, without names: 1500 and true give "c":[1500,true].
            // Swapping the two element calls would change the meaning for a reader.
            write_optional(message.entry("c"), v.value,
                           [](std::string& out, const std::pair<std::int64_t, bool>& status) {
                             JsonArrayWriter array(out);
                             write_integer(array.element(), status.first);
                             write_bool(array.element(), status.second);
                             end_json_array(array);
                           });
          },
          [&](const data::Config& v) {
            // The name comes first and the optional value second. element() runs for both, so the
            // second position is opened even when there is no value.
            JsonArrayWriter array(message.entry("c"));
            write_text(array.element(), v.name);
            write_optional(array.element(), v.value, [](std::string& text, const std::string& option) {
              write_text(text, option);
            });
            end_json_array(array);
          },
          [&](const data::Options& v) { write_optional(message.entry("c"), v.value, write_text_map); },
          [&](const data::NatType& v) {
            // Signed here, unlike the uint32 of UserSid, so the instantiation must follow the
            // member's type.
            write_optional(message.entry("c"), v.value, write_integer<std::int32_t>);
          },
          [&](const data::ConfirmedKey& v) { write_optional(message.entry("c"), v.value, write_key_pair); },
          [&](const data::RawMessage& v) { write_bytes(message.entry("c"), v.value); },
          [&](const data::Socks& v) { write_socks5_server(message.entry("c"), v.value); },
          [&](const data::FS& v) { write_fs(message.entry("c"), v.value); },
          [&](const data::SyncConfig& v) { write_sync_config_content(message, v); },
          [&](const data::ClipboardFileEnabled& v) { write_bool_content(message, v.value); },
          [&](const data::PrivacyModeState& v) { write_privacy_mode_state_content(message, v); },
          [&](const data::Keyboard& v) { write_keyboard_content(message, v.value); },
          [&](const data::KeyboardResponse& v) { write_keyboard_response_content(message, v.value); },
          [&](const data::Mouse& v) { write_mouse_content(message, v.value); },
          [&](const data::Control& v) { write_control_content(message, v.value); },
          [&](const data::Theme& v) { write_text_entry(message, "c", v.value); },
          [&](const data::Language& v) { write_text_entry(message, "c", v.value); },
          [&](const data::DataPortableService& v) { write_data_portable_service_content(message, v.value); },
          [&](const data::SwitchSidesRequest& v) { write_text_entry(message, "c", v.value); },
          [&](const data::SwitchSidesUuid& v) {
            // Three positional elements: uuid, text, flag. The flag's position is opened whether
            // or not it is set, so the first two never shift.
            JsonArrayWriter array(message.entry("c"));
            write_text(array.element(), v.uuid);
            write_text(array.element(), v.text);
            write_optional(array.element(), v.flag, write_bool);
            end_json_array(array);
          },
          [&](const data::UrlLink& v) { write_text_entry(message, "c", v.value); },
          [&](const data::VoiceCallResponse& v) { write_bool_content(message, v.value); },
          [&](const data::CloseVoiceCall& v) { write_text_entry(message, "c", v.value); },
          [&](const data::FileTransferLog& v) { write_text_pair_content(message, v.value); },
          [&](const data::CmErr& v) { write_text_entry(message, "c", v.value); },
          [&](const data::ReadJobInitResult& v) { write_read_job_init_result_content(message, v); },
          [&](const data::FileBlockFromCM& v) { write_file_block_from_cm_content(message, v); },
          [&](const data::FileReadDone& v) { write_file_read_done_content(message, v); },
          [&](const data::FileReadError& v) { write_file_read_error_content(message, v); },
          [&](const data::FileDigestFromCM& v) { write_file_digest_from_cm_content(message, v); },
          [&](const data::AllFilesResult& v) { write_all_files_result_content(message, v); },
          [&](const data::VideoConnCount& v) {
            // A 64-bit unsigned instantiation, as the optional holds a count;
            // ControllingSessionCount is also a count but is not optional, so it uses
            // write_count_content.
            write_optional(message.entry("c"), v.value, write_integer<std::uint64_t>);
          },
          [&](const data::WaylandScreencastRestoreToken& v) { write_text_pair_content(message, v.value); },
          [&](const data::HwCodecConfig& v) { write_optional_text_content(message, v.value); },
          [&](const data::RemoveTrustedDevices& v) {
            // Each id becomes its own byte array inside the list, so the ids {1,2} and {3} give
            // [[1,2],[3]].
            write_list(message.entry("c"), v.value, [](std::string& out, const Bytes& hwid) {
              write_bytes(out, hwid);
            });
          },
          [&](const data::InstallOption& v) { write_optional(message.entry("c"), v.value, write_text_pair); },
          [&](const data::ControllingSessionCount& v) { write_count_content(message, v.value); },
          [&](const data::SocksWs& v) {
            // Two levels can be empty here: the whole pair, handled by write_optional, and the
            // server inside it, handled by write_socks5_server. The text is present whenever the
            // pair is.
            write_optional(message.entry("c"), v.value,
                           [](std::string& out, const std::pair<std::optional<Socks5Server>, std::string>& ws) {
                             JsonArrayWriter array(out);
                             write_socks5_server(array.element(), ws.first);
                             write_text(array.element(), ws.second);
                             end_json_array(array);
                           });
          },
          [&](const data::Whiteboard& v) { write_whiteboard_content(message, v); },
          [&](const data::ControlPermissionsRemoteModify& v) {
            write_optional(message.entry("c"), v.value, write_bool);
          },
          // The twelve unit variants write no "c".
          []<typename Unit>(const Unit&) requires std::is_empty_v<Unit> {},
      },
      value);
}

}  // namespace

// Entries appear in the order of the calls, so this has to run before the content is written for
// "t" to come first.
void write_data_tag(JsonObjectWriter& message, std::string_view variant_name) {
  write_text_entry(message, "t", variant_name);
}

std::string write_data(const Data& message) {
  std::string text;
  text.reserve(kInitialTextCapacity);
  JsonObjectWriter object(text);
  write_data_tag(object, data_variant_name(message));
  write_content(object, message);
  // Runs for each alternative, including the unit variants, whose object then holds just the "t"
  // entry.
  end_json_object(object);
  return text;
}

}  // namespace libkestrio::ipc
