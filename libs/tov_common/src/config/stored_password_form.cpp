/*
 * Computes the salted password digest and unwraps its two-layer storage: a "01" text opens to a
 * "00" text whose base64 is the digest. Validation uses the same unwrapping to tell plain, sealed
 * and hashed passwords apart, and may replace the password in the config it is given.
 */
#include "config/stored_password_form.h"

#include <sodium.h>

#include "config/sealed_value.h"

namespace tov_common::config {
namespace {

constexpr std::size_t kDigestSize = crypto_hash_sha256_BYTES;

// The digest inside H = "00" + B64(digest).
std::optional<Bytes> digest_of_hash_text(const std::string& text) {
  if (text.size() <= 1 || !text.starts_with(kSealedMarker)) return std::nullopt;
  auto digest = base64_decode(std::string_view(text).substr(kSealedMarker.size()));
  // Any length other than SHA-256's 32 bytes is refused.
  if (!digest || digest->size() != kDigestSize) return std::nullopt;
  return digest;
}

}  // namespace

Bytes password_digest(const std::string& password, const std::string& salt) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                            password.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(salt.data()),
                            salt.size());
  Bytes digest(kDigestSize);
  crypto_hash_sha256_final(&state, digest.data());
  return digest;
}

std::optional<Bytes> decode_password_hash(const std::string& storage) {
  if (storage.size() <= 1 || !storage.starts_with(kHashedPasswordMarker)) return std::nullopt;
  const OpenedValue opened = decrypt_stored_value(storage, kHashedPasswordMarker);
  if (!opened.opened) return std::nullopt;
  return digest_of_hash_text(opened.text);
}

std::optional<std::string> validate_password_storage(Config& config) {
  const std::string& storage = config.password;
  if (storage.size() <= 1) return std::nullopt;
  if (storage.starts_with(kSealedMarker)) {
    OpenedValue opened = decrypt_stored_value(storage, kSealedMarker);
    if (opened.opened) {
      config.password = std::move(opened.text);
      return std::nullopt;
    }
    // The text did not open: one that looks sealed is an error, while a plain password that merely
    // begins with "00", such as "00abcd", is accepted.
    if (looks_sealed(storage)) return kInvalidHashStorage;
    return std::nullopt;
  }
  const OpenedValue opened = decrypt_stored_value(storage, kHashedPasswordMarker);
  if (!opened.opened) return std::nullopt;
  // Checked before the digest, so an opened hash without a salt reports the missing salt even when
  // its digest is malformed too.
  if (config.salt.empty()) return kHashStorageNeedsSalt;
  if (digest_of_hash_text(opened.text)) return std::nullopt;
  return kInvalidHashStorage;
}

}  // namespace tov_common::config
