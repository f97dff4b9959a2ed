#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tov_common::config {

// count characters drawn from the alphabet (UTF-8 text, one entry per character) with a
// cryptographically secure generator seeded by the operating system.
std::string random_string(std::size_t count, std::string_view alphabet);

}  // namespace tov_common::config
