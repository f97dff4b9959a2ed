#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tov_common::lib {

bool is_valid_utf8(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Number of Unicode scalar values of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace tov_common::lib
