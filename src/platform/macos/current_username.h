#pragma once
#include <string>

namespace libkestrio::platform {

// The login name of the effective user; "Unknown" when none can be had.
std::string current_username();

}  // namespace libkestrio::platform
