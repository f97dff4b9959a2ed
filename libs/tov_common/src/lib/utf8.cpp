/*
 * Validates, repairs and counts UTF-8 text. Validation and repair walk the text by the same step,
 * sequence_length, so they agree on what is invalid: one stops at the first bad sequence, the
 * other replaces it and goes on. Counting checks nothing and relies on valid input.
 */
#include "lib/utf8.h"

#include <cstdint>

namespace tov_common::lib {
namespace {

// Length of the valid UTF-8 sequence at pos, or 0 when it is invalid; for an invalid
// sequence, *bad_length is the length of the maximal invalid prefix to replace.
std::size_t sequence_length(std::string_view text, std::size_t pos, std::size_t* bad_length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  *bad_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // These bounds apply to the second byte alone. E0 and F0 raise the lower one to shut out
  // overlong forms, ED lowers the upper one to shut out surrogates, and F4 does so to stay within
  // U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return 0;
    const std::uint8_t next = byte(pos + i);
    const std::uint8_t min = i == 1 ? low : 0x80;
    const std::uint8_t max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return 0;
    *bad_length = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t bad = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sequence_length(text, pos, &bad);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = sequence_length(bytes, pos, &bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // For E2 82 41, bad is 2: one U+FFFD stands for E2 82 and the scan resumes at 41, which is
      // kept.
      pos += bad;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tov_common::lib
