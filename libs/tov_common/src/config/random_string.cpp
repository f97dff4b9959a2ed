/*
 * Draws random text from an alphabet by splitting it into whole UTF-8 characters and picking one
 * per position, so the result may have more bytes than count.
 */
#include "config/random_string.h"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace tov_common::config {
namespace {

// The alphabet's characters, each as its UTF-8 bytes.
std::vector<std::string_view> characters_of(std::string_view alphabet) {
  std::vector<std::string_view> characters;
  std::size_t start = 0;
  for (std::size_t pos = 1; pos <= alphabet.size(); ++pos) {
    // A byte of the form 10xxxxxx continues a character; any other starts one. "aé" is 61 C3 A9,
    // so cuts fall at 1 and 3.
    if (pos == alphabet.size() || (static_cast<std::uint8_t>(alphabet[pos]) & 0xC0) != 0x80) {
      characters.push_back(alphabet.substr(start, pos - start));
      start = pos;
    }
  }
  return characters;
}

}  // namespace

std::string random_string(std::size_t count, std::string_view alphabet) {
  const std::vector<std::string_view> characters = characters_of(alphabet);
  // An empty alphabet would make the remainder below divide by zero.
  if (characters.empty() || sodium_init() < 0) return {};
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t number = 0;
    randombytes_buf(&number, sizeof number);
    text += characters[number % characters.size()];
  }
  return text;
}

}  // namespace tov_common::config
