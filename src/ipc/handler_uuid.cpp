/*
 * Makes random version-4 UUIDs and converts them to and from text. What uuid_text writes,
 * parse_uuid reads back to the same bytes.
 */
#include "ipc/handler_uuid.h"

#include <sodium.h>

namespace libkestrio::ipc {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hyphen_position(std::size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

server::Uuid new_uuid_v4() {
  server::Uuid uuid{};
  randombytes_buf(uuid.data(), uuid.size());
  // The high four bits become the version, so 0xab turns into 0x4b.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0f) | 0x40);
  // The top two bits become the variant 10, so 0xff turns into 0xbf and 0x00 into 0x80.
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3f) | 0x80);
  return uuid;
}

std::string uuid_text(const server::Uuid& uuid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t index = 0; index < uuid.size(); ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) out += '-';
    out += kDigits[uuid[index] >> 4];
    out += kDigits[uuid[index] & 0x0f];
  }
  return out;
}

std::optional<server::Uuid> parse_uuid(std::string_view text) {
  if (text.starts_with("urn:uuid:")) {
    // The prefix is matched in lower case only, and braces after it are not removed.
    text.remove_prefix(9);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) return std::nullopt;
  std::string digits;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (hyphenated && is_hyphen_position(index)) {
      if (text[index] != '-') return std::nullopt;
      continue;
    }
    digits += text[index];
  }
  server::Uuid uuid{};
  for (std::size_t index = 0; index < uuid.size(); ++index) {
    // Both accepted lengths leave 32 characters (36 less four hyphens, or 32), so these indexes
    // stay in range. A misplaced hyphen gives -1 and is refused.
    const int high = hex_value(digits[2 * index]);
    const int low = hex_value(digits[2 * index + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid[index] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return uuid;
}

}  // namespace libkestrio::ipc
