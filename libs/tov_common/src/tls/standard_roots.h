#pragma once

#include <string_view>

namespace tov_common::tls {

// The built-in standard public root set, concatenated PEM certificates.
std::string_view standard_root_pem();

}  // namespace tov_common::tls
