/*
 * Turns a key into two texts: the JSON value that travels in a message and the shorter form for
 * log lines. Both switch on the key's name: Layout uses the character, Raw the code, and any other
 * name is its own text, looked up in kKeyboardKeyNames by numeric value, so that table must keep
 * the enumeration's order. Results are appended to the caller's string, which keeps what it
 * already holds.
 */
#include "ipc/write_keyboard_key.h"

#include <cstdio>

namespace libkestrio::ipc {
namespace {

bool is_scalar_value(char32_t c) { return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

// A character as UTF-8; values that are not Unicode scalars become U+FFFD.
void append_utf8(std::string& out, char32_t c) {
  // Replacing surrogates and values above 0x10ffff first keeps the branches below to valid UTF-8;
  // 0xd800, for one, comes out as EF BF BD.
  if (!is_scalar_value(c)) c = 0xfffd;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the high bits and the next byte the low six: U+00E9 gives 0xc0 | 3 and
    // 0x80 | 0x29, that is C3 A9.
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// A character as written between single quotes in a log line.
void append_quoted_character(std::string& sink, char32_t c) {
  switch (c) {
    case U'\'': sink += "\\'"; return;
    case U'\\': sink += "\\\\"; return;
    case U'\n': sink += "\\n"; return;
    case U'\r': sink += "\\r"; return;
    case U'\t': sink += "\\t"; return;
    case U'\0': sink += "\\0"; return;
    default: break;
  }
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || !is_scalar_value(c)) {
    // The longest escape, eight hex digits, takes 12 characters and the terminator.
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
    sink += escape;
    return;
  }
  append_utf8(sink, c);
}

}  // namespace

void write_layout_key(std::string& out, char32_t character) {
  std::string text;
  append_utf8(text, character);
  JsonObjectWriter object(out);
  write_text_entry(object, "Layout", text);
  end_json_object(object);
}

void write_raw_key(std::string& out, std::uint16_t code) {
  JsonObjectWriter object(out);
  write_integer(object.entry("Raw"), code);
  end_json_object(object);
}

void write_keyboard_key(std::string& out, const KeyboardKey& key) {
  switch (key.name) {
    case KeyboardKeyName::Layout: write_layout_key(out, key.character); return;
    case KeyboardKeyName::Raw: write_raw_key(out, key.code); return;
    default: write_text(out, kKeyboardKeyNames[static_cast<std::size_t>(key.name)]); return;
  }
}

void write_keyboard_key_entry(JsonObjectWriter& object, const KeyboardKey& key) {
  write_keyboard_key(object.entry("c"), key);
}

void format_keyboard_key(const KeyboardKey& key, std::string& sink) {
  switch (key.name) {
    case KeyboardKeyName::Layout:
      sink += "Layout('";
      append_quoted_character(sink, key.character);
      sink += "')";
      return;
    case KeyboardKeyName::Raw:
      sink += "Raw(";
      write_integer(sink, key.code);
      sink += ')';
      return;
    default: sink += kKeyboardKeyNames[static_cast<std::size_t>(key.name)]; return;
  }
}

}  // namespace libkestrio::ipc
