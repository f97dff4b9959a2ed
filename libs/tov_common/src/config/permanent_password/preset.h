#pragma once

#include <string>

namespace tov_common::config::permanent_password {

// The preset permanent password and its salt from preset_settings; empty when absent.
struct PresetPassword {
  std::string password;  // plain, or "00" + B64(digest) when salt is not empty
  std::string salt;
};
PresetPassword get_preset_password_and_salt();

// A non-empty preset that is plain (no salt) or a well-formed digest text.
bool is_preset_password_valid();

// Whether password is the preset password, compared in constant time.
bool is_preset_password(const std::string& password, const PresetPassword& preset);

}  // namespace tov_common::config::permanent_password
