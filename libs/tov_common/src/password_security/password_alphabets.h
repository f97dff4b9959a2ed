#pragma once

#include <string_view>

namespace tov_common::password_security {

// Letters and digits that cannot be mistaken for each other: no 0, 1, l, o, no capitals.
inline constexpr std::string_view kAlpha32 = "23456789abcdefghijkmnpqrstuvwxyz";
inline constexpr std::string_view kDigits = "0123456789";

}  // namespace tov_common::password_security
