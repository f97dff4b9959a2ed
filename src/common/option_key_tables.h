#pragma once
// The option keys each settings group knows, as their tables write them.
#include <array>
#include <string_view>

namespace libkestrio::common {

extern const std::array<std::string_view, 29> kDisplayOptionKeys;
extern const std::array<std::string_view, 39> kLocalOptionKeys;
extern const std::array<std::string_view, 57> kOptionKeys;
extern const std::array<std::string_view, 34> kBuiltinOptionKeys;

}  // namespace libkestrio::common
