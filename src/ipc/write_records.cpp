/*
 * Writes the records carried by messages as JSON objects with a fixed order of fields. Functions
 * that take a message add its "c" entry and leave the message open for the caller to close; the
 * two configuration writers append a bare object to a string, so they can also serve as array
 * elements. JsonObjectWriter does not close itself, so each function that opens an object ends it
 * with end_json_object.
 */
#include "ipc/write_records.h"

namespace libkestrio::ipc {

void write_login_content(JsonObjectWriter& message, const data::Login& login) {
  // c appends to the same string as message, so nothing may be added to message until c has been
  // closed; otherwise the text would land inside the inner object.
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", login.id);
  write_bool_entry(c, "is_file_transfer", login.is_file_transfer);
  write_bool_entry(c, "is_view_camera", login.is_view_camera);
  write_bool_entry(c, "is_terminal", login.is_terminal);
  write_text_entry(c, "peer_id", login.peer_id);
  write_text_entry(c, "name", login.name);
  write_text_entry(c, "avatar", login.avatar);
  write_bool_entry(c, "authorized", login.authorized);
  write_text_entry(c, "port_forward", login.port_forward);
  write_bool_entry(c, "keyboard", login.keyboard);
  write_bool_entry(c, "clipboard", login.clipboard);
  write_bool_entry(c, "audio", login.audio);
  write_bool_entry(c, "file", login.file);
  write_bool_entry(c, "file_transfer_enabled", login.file_transfer_enabled);
  write_bool_entry(c, "restart", login.restart);
  write_bool_entry(c, "recording", login.recording);
  write_bool_entry(c, "block_input", login.block_input);
  write_bool_entry(c, "privacy_mode", login.privacy_mode);
  write_bool_entry(c, "from_switch", login.from_switch);
  end_json_object(c);
}

void write_config_record(std::string& out, const Config& config) {
  JsonObjectWriter c(out);
  // With an empty id the object starts at "enc_id"; the writer counts only entries really written,
  // so no stray comma appears.
  if (!config.id.empty()) write_text_entry(c, "id", config.id);
  write_text_entry(c, "enc_id", config.enc_id);
  write_text_entry(c, "password", config.password);
  write_text_entry(c, "salt", config.salt);
  // entry() has already written the comma, the key and the colon when it returns, so exactly one
  // value must follow before the next entry is begun.
  write_key_pair(c.entry("key_pair"), config.key_pair);
  write_bool_entry(c, "key_confirmed", config.key_confirmed);
  // The map becomes a nested object with true or false under each key, in the map's own order; an
  // empty map gives {}.
  write_map(c.entry("keys_confirmed"), config.keys_confirmed, write_bool);
  end_json_object(c);
}

void write_config2_record(std::string& out, const Config2& config) {
  JsonObjectWriter c(out);
  write_text_entry(c, "rendezvous_server", config.rendezvous_server);
  write_int32_entry(c, "nat_type", config.nat_type);
  write_int32_entry(c, "serial", config.serial);
  write_text_entry(c, "unlock_pin", config.unlock_pin);
  write_text_entry(c, "trusted_devices", config.trusted_devices);
  // The "socks" key is written even when no proxy is set; its value is then null, unlike the id of
  // a Config, which is dropped altogether.
  write_socks5_server(c.entry("socks"), config.socks);
  write_text_map(c.entry("options"), config.options);
  end_json_object(c);
}

void write_sync_config_content(JsonObjectWriter& message, const data::SyncConfig& sync) {
  // "c" is present in both cases: null without a value, otherwise the two-element array built by
  // the lambda, which write_optional calls only when there is a pair.
  write_optional(message.entry("c"), sync.value,
                 [](std::string& out, const std::pair<Config, Config2>& records) {
                   JsonArrayWriter array(out);
                   // The two records carry no tag of their own, so a reader can tell them apart
                   // only by position: Config first, Config2 second.
                   write_config_record(array.element(), records.first);
                   write_config2_record(array.element(), records.second);
                   end_json_array(array);
                 });
}

void write_read_job_init_result_content(JsonObjectWriter& message, const data::ReadJobInitResult& result) {
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", result.id);
  write_int32_entry(c, "file_num", result.file_num);
  write_bool_entry(c, "include_hidden", result.include_hidden);
  write_int32_entry(c, "conn_id", result.conn_id);
  // The outcome is nested under its own key, so the ids before it are written for a failure as
  // well: {"Ok":[1,2]} or {"Err":"text"}.
  write_result_entry(c, "result", result.result);
  end_json_object(c);
}

void write_file_block_from_cm_content(JsonObjectWriter& message, const data::FileBlockFromCM& block) {
  // Only the description of the block goes into the object, for example
  // {"id":1,"file_num":0,"compressed":true,"conn_id":7}; the bytes have to reach the receiver by
  // another way.
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", block.id);
  write_int32_entry(c, "file_num", block.file_num);
  write_bool_entry(c, "compressed", block.compressed);
  write_int32_entry(c, "conn_id", block.conn_id);
  end_json_object(c);
}

void write_file_read_done_content(JsonObjectWriter& message, const data::FileReadDone& done) {
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", done.id);
  write_int32_entry(c, "file_num", done.file_num);
  write_int32_entry(c, "conn_id", done.conn_id);
  end_json_object(c);
}

void write_file_read_error_content(JsonObjectWriter& message, const data::FileReadError& error) {
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", error.id);
  write_int32_entry(c, "file_num", error.file_num);
  write_text_entry(c, "err", error.err);
  write_int32_entry(c, "conn_id", error.conn_id);
  end_json_object(c);
}

void write_file_digest_from_cm_content(JsonObjectWriter& message, const data::FileDigestFromCM& digest) {
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", digest.id);
  write_int32_entry(c, "file_num", digest.file_num);
  // Both 64-bit values are written as plain decimal digits, up to 18446744073709551615. A reader
  // that goes through a double would lose exactness above 2^53.
  write_uint64_entry(c, "last_modified", digest.last_modified);
  write_uint64_entry(c, "file_size", digest.file_size);
  write_bool_entry(c, "is_resume", digest.is_resume);
  write_int32_entry(c, "conn_id", digest.conn_id);
  end_json_object(c);
}

void write_all_files_result_content(JsonObjectWriter& message, const data::AllFilesResult& result) {
  JsonObjectWriter c(message.entry("c"));
  write_int32_entry(c, "id", result.id);
  write_int32_entry(c, "conn_id", result.conn_id);
  write_text_entry(c, "path", result.path);
  write_result_entry(c, "result", result.result);
  end_json_object(c);
}

}  // namespace libkestrio::ipc
