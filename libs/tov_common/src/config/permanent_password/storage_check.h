#pragma once

#include <cstddef>
#include <string>

namespace tov_common::config::permanent_password {

inline constexpr const char* kLogTarget = "tov_common::config::permanent_password";

// Whether a permanent password storage is usable with a salt of this length; damaged
// hashed or sealed storages are logged and answer false.
bool check_password_storage(const std::string& storage, std::size_t salt_length);

// Whether a non-empty storage holds a hash (also a damaged one) or a sealed value that does
// not open; a one-character, sealed plain or plain storage does not.
bool storage_counts_as_hashed(const std::string& storage);

}  // namespace tov_common::config::permanent_password
