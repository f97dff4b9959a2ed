/*
 * Sorts a stored permanent password into hashed, sealed or plain by trying to decode it, not by
 * its marker alone. check_password_storage asks whether the storage can be used,
 * storage_counts_as_hashed whether it must be treated as something other than a plain password.
 */
#include "config/permanent_password/storage_check.h"

#include "config/log.h"
#include "config/sealed_value.h"
#include "config/stored_password_form.h"

namespace tov_common::config::permanent_password {
namespace {

bool opens(const std::string& storage, std::string_view marker) {
  return decrypt_stored_value(storage, marker).opened;
}

bool is_current_form(const std::string& storage) {
  return storage.size() >= 2 && storage.starts_with(kHashedPasswordMarker);
}

bool is_sealed_unopenable(const std::string& storage) {
  return looks_sealed(storage) && !opens(storage, kSealedMarker);
}

}  // namespace

bool check_password_storage(const std::string& storage, std::size_t salt_length) {
  if (storage.empty()) return false;
  // A hash cannot be checked without its salt, so a decodable one is still unusable when the salt
  // is empty.
  if (decode_password_hash(storage)) return salt_length != 0;
  // Reached when decoding has failed: a value that still opens under the marker is a damaged hash,
  // while one that does not open may be plain text that happens to begin like the marker.
  if (is_current_form(storage) && opens(storage, kHashedPasswordMarker)) {
    TOV_LOG(kLogTarget, err,
            "Permanent password storage looks current but cannot be decoded as a hash");
    return false;
  }
  if (is_sealed_unopenable(storage)) {
    TOV_LOG(kLogTarget, err, "Permanent password storage looks encrypted but cannot be decrypted");
    return false;
  }
  return true;
}

bool storage_counts_as_hashed(const std::string& storage) {
  if (storage.empty()) return false;
  // Here the marker is enough, whether or not the value opens, so a damaged hash still counts.
  return decode_password_hash(storage) || is_current_form(storage) ||
         is_sealed_unopenable(storage);
}

}  // namespace tov_common::config::permanent_password
