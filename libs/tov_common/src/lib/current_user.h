#pragma once

#include <string>

namespace tov_common::lib {

// Name of the process's real user from the user database, "Unknown" when it has none
// or it is not valid UTF-8; trailing NUL characters dropped.
std::string current_user_name();

}  // namespace tov_common::lib
