#pragma once
// Letter case of ASCII only: link query keys and the secret names they are checked against are ASCII, so a
// key spelled with another script's letters (the Kelvin sign for "k") stays a different key everywhere.
#include <string>
#include <string_view>

namespace utils {

std::string asciiLower(std::string_view text);

}  // namespace utils
