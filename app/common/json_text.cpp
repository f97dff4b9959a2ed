/*
 * Appends JSON strings, separators and keys to the caller's buffer and keeps no state of its own:
 * whether a comma is due is read from the buffer's last character.
 */
#include "common/json_text.h"

namespace json_text {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The short escape of a character that has one, else null.
const char* shortEscape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

}  // namespace

void appendText(std::string& out, std::string_view utf8) {
  out += '"';
  size_t plainFrom = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Bytes of 0x80 and above, the parts of multi-byte characters, pass as plain because c is
    // unsigned.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(utf8, plainFrom, i - plainFrom);
    plainFrom = i + 1;
    if (const char* escape = shortEscape(c)) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
  out.append(utf8, plainFrom);
  out += '"';
}

void separate(std::string& out) {
  // A string value ending in "{" cannot mislead this test, since its closing quote comes last.
  if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
}

void appendKey(std::string& out, std::string_view key) {
  separate(out);
  appendText(out, key);
  out += ':';
}

}  // namespace json_text
