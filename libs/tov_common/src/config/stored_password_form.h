#pragma once

#include <optional>
#include <string>

#include "config/base64.h"
#include "config/config.h"

namespace tov_common::config {

inline constexpr const char* kInvalidHashStorage = "Invalid permanent password encrypted hash storage";
inline constexpr const char* kHashStorageNeedsSalt =
    "Permanent password hash storage requires a non-empty salt";

// SHA-256 over the password's bytes followed by the salt's.
Bytes password_digest(const std::string& password, const std::string& salt);

// The digest held by the hashed storage form "01" + B64(seal("00" + B64(digest))).
std::optional<Bytes> decode_password_hash(const std::string& storage);

// Applies the storage validity rule to config's password and salt; a sealed plain password
// is replaced in place by the opened one. None on success, else the failure text.
std::optional<std::string> validate_password_storage(Config& config);

}  // namespace tov_common::config
