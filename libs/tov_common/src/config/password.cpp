/*
 * Keeps the permanent password as a salted digest, sealed with the machine key, in the shared
 * Config. The digest depends on the salt, so the two are changed under one write lock and the salt
 * is protected once a digest exists. A preset password counts only while nothing is stored.
 * Changing or clearing the stored password also empties the trusted devices.
 */
#include "config/password.h"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "config/config.h"
#include "config/log.h"
#include "config/machine_key.h"
#include "config/random_string.h"
#include "config/record_fields.h"
#include "config/sealed_value.h"
#include "config/stored_password_form.h"
#include "config/trusted_devices.h"
#include "password_security/password_alphabets.h"

namespace tov_common::config {
namespace {

using permanent_password::kLogTarget;

constexpr std::size_t kSaltLength = 32;

std::string new_salt() {
  return random_string(kSaltLength, password_security::kAlpha32);
}

std::string stored_storage() {
  SharedConfig& shared = shared_config();
  std::shared_lock guard(shared.lock);
  return shared.value.password;
}

// "01" + B64(seal("00" + B64(digest))); none when sealing fails.
std::optional<std::string> hashed_storage(const std::string& password, const std::string& salt) {
  const std::string hash = std::string(kSealedMarker) + base64_encode(password_digest(password, salt));
  const auto sealed = machine_key_crypt(Bytes(hash.begin(), hash.end()), true);
  if (!sealed) return std::nullopt;
  return std::string(kHashedPasswordMarker) + base64_encode(*sealed);
}

// set_salt's rule, with the Config write lock held.
void set_salt_locked(Config& config, const std::string& salt) {
  // Setting the same salt again succeeds quietly, even when a hashed password is stored.
  if (config.salt == salt) return;
  // A stored digest was made with the present salt, and replacing that salt would stop the
  // password from matching. Only an empty salt may still be filled in, with a warning.
  if (permanent_password::storage_counts_as_hashed(config.password)) {
    if (!config.salt.empty()) {
      TOV_LOG(kLogTarget, err, "Refusing to set salt because permanent password is hashed");
      return;
    }
    TOV_LOG(kLogTarget, warn, "Salt is empty but permanent password is hashed and salt is empty");
  }
  config.salt = salt;
  write_config(config);
}

}  // namespace

PasswordStorageAndSalt get_permanent_password_storage_and_salt() {
  SharedConfig& shared = shared_config();
  std::shared_lock guard(shared.lock);
  return {shared.value.password, shared.value.salt};
}

bool is_permanent_password_set() {
  const auto [storage, salt] = get_permanent_password_storage_and_salt();
  // The preset is consulted only for empty storage; a stored value that fails its check does not
  // fall back to it.
  if (storage.empty()) return is_preset_password_valid();
  return check_password_storage(storage, salt.size());
}

bool is_permanent_password_preset() {
  return stored_storage().empty() && is_preset_password_valid();
}

bool update_permanent_password(const std::string& password) {
  if (is_permanent_password_change_disabled()) return false;
  const auto preset = get_preset_password_and_salt();
  // Setting the preset password while nothing is stored already has the wanted effect, so it
  // succeeds without a write.
  if (!password.empty() && !preset.password.empty() &&
      permanent_password::is_preset_password(password, preset) && stored_storage().empty()) {
    return true;
  }

  SharedConfig& shared = shared_config();
  // The lock is held from reading the salt to writing the file, so no other caller can change the
  // salt between the digest and its storage.
  std::unique_lock guard(shared.lock);
  Config& config = shared.value;
  std::string storage;
  if (!password.empty()) {
    // The salt is set directly rather than through set_salt_locked, which would write the file
    // once for the salt and again for the password.
    if (config.salt.empty()) config.salt = new_salt();
    auto hashed = hashed_storage(password, config.salt);
    if (!hashed) {
      TOV_LOG(kLogTarget, err, "Failed to compute permanent password storage; refusing update");
      return false;
    }
    storage = std::move(*hashed);
  }
  // Each sealing uses a random nonce, so even the same password gives a new text; in effect this
  // catches clearing a password that is already empty.
  if (storage == config.password) return true;
  config.password = std::move(storage);
  write_config(config);
  store_trusted_devices({});
  return true;
}

std::string get_salt() {
  {
    SharedConfig& shared = shared_config();
    // An existing salt needs just the read lock. The block ends before the write lock is
    // requested, because a shared lock cannot be upgraded and holding both would deadlock.
    std::shared_lock guard(shared.lock);
    if (!shared.value.salt.empty()) return shared.value.salt;
  }
  SharedConfig& shared = shared_config();
  std::unique_lock guard(shared.lock);
  // Made and stored under one lock, so concurrent callers all answer the stored salt.
  if (shared.value.salt.empty()) set_salt_locked(shared.value, new_salt());
  return shared.value.salt;
}

void set_salt(const std::string& salt) {
  SharedConfig& shared = shared_config();
  std::unique_lock guard(shared.lock);
  set_salt_locked(shared.value, salt);
}

}  // namespace tov_common::config
