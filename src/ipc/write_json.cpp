/*
 * Holds the JSON building blocks the other writers share. The object and array writers place
 * commas between items and hand back the output string, to which the caller must append one value
 * before asking for the next. Text, numbers in byte lists, pairs and results are all appended to
 * that same string, and each object or array is finished by an explicit end call.
 */
#include "ipc/write_json.h"

#include "lib/utf8.h"

namespace libkestrio::ipc {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The escape of a character that needs one, or empty.
std::string_view short_escape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return {};
  }
}

}  // namespace

// The comma goes before every entry but the first, so no trailing comma is left to remove. Keys
// pass through write_text and are escaped like values.
std::string& JsonObjectWriter::entry(std::string_view key) {
  if (has_entries_) out_ += ',';
  has_entries_ = true;
  write_text(out_, key);
  out_ += ':';
  return out_;
}

void end_json_object(JsonObjectWriter& object) { object.out() += '}'; }

std::string& JsonArrayWriter::element() {
  if (has_elements_) out_ += ',';
  has_elements_ = true;
  return out_;
}

void end_json_array(JsonArrayWriter& array) { array.out() += ']'; }

void write_text(std::string& out, std::string_view text) {
  // What is sent is always JSON: invalid sequences become U+FFFD.
  if (!tov_common::lib::is_valid_utf8(text)) {
    // The recursion relies on the repaired text passing the check above.
    write_text(out, tov_common::lib::to_valid_utf8(text));
    return;
  }
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and be escaped as control
    // characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Unescaped runs are copied whole: for a"b this appends a, then the escape, and b follows
    // after the loop.
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    if (const std::string_view escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xf];
    }
  }
  out.append(text, plain_from);
  out += '"';
}

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Bytes become decimal numbers, not text: 0x00 and 0xff give [0,255].
void write_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  write_list(out, bytes, [](std::string& text, std::uint8_t byte) { write_integer(text, byte); });
}

void write_key_pair(std::string& out, const std::pair<Bytes, Bytes>& key_pair) {
  JsonArrayWriter array(out);
  write_bytes(array.element(), key_pair.first);
  write_bytes(array.element(), key_pair.second);
  end_json_array(array);
}

void write_text_pair(std::string& out, const std::pair<std::string, std::string>& pair) {
  JsonArrayWriter array(out);
  write_text(array.element(), pair.first);
  write_text(array.element(), pair.second);
  end_json_array(array);
}

void write_text_map(std::string& out, const TextMap& map) {
  write_map(out, map, [](std::string& text, const std::string& value) { write_text(text, value); });
}

void write_socks5_server(std::string& out, const std::optional<Socks5Server>& server) {
  write_optional(out, server, [](std::string& text, const Socks5Server& value) {
    JsonObjectWriter object(text);
    write_text_entry(object, "proxy", value.proxy);
    write_text_entry(object, "username", value.username);
    write_text_entry(object, "password", value.password);
    end_json_object(object);
  });
}

// Exactly one key is written, "Ok" with bytes or "Err" with text, so a reader can tell the outcome
// by the key.
void write_result(std::string& out, const ByteResult& result) {
  JsonObjectWriter object(out);
  if (const auto* ok = std::get_if<ResultOk>(&result)) {
    write_bytes_entry(object, "Ok", ok->bytes);
  } else {
    write_text_entry(object, "Err", std::get<ResultErr>(result).text);
  }
  end_json_object(object);
}

}  // namespace libkestrio::ipc
