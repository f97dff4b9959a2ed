#pragma once

#include <string>

#include "config/permanent_password/preset.h"
#include "config/permanent_password/storage_check.h"

namespace tov_common::config {

using permanent_password::check_password_storage;
using permanent_password::get_preset_password_and_salt;
using permanent_password::is_preset_password_valid;

struct PasswordStorageAndSalt {
  std::string storage;
  std::string salt;
};
// Copies of Config's password storage and salt, taken under one read lock.
PasswordStorageAndSalt get_permanent_password_storage_and_salt();

// A usable stored permanent password, or a valid preset when none is stored.
bool is_permanent_password_set();
// No stored permanent password and a valid preset.
bool is_permanent_password_preset();

// Stores the hashed form of password ("" removes it) and then clears the trusted devices.
// False when changing is disabled or the storage cannot be computed; true when stored, when
// unchanged, or when password is the preset and nothing is stored.
bool update_permanent_password(const std::string& password);

// The salt; an empty salt is first replaced by 32 random characters and stored.
std::string get_salt();
// Replaces and stores the salt, unless a hashed password already has a non-empty salt.
void set_salt(const std::string& salt);

}  // namespace tov_common::config
