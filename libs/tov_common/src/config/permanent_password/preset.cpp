/*
 * Reads the preset permanent password from the preset settings and compares candidates with it.
 * The salt decides the form: without one the preset is plain text and is compared directly, with
 * one it is a marked base64 digest and the candidate is hashed with the same salt first.
 * preset_digest does the parsing both for the validity test and for the comparison, so the two
 * agree on what is well formed.
 */
#include "config/permanent_password/preset.h"

#include <sodium.h>

#include <optional>
#include <shared_mutex>
#include <string_view>

#include "config/sealed_value.h"
#include "config/settings_maps.h"
#include "config/stored_password_form.h"

namespace tov_common::config::permanent_password {
namespace {

constexpr std::size_t kDigestSize = crypto_hash_sha256_BYTES;

// The digest inside "00" + B64(digest); none for any other text.
std::optional<Bytes> preset_digest(const std::string& preset_password) {
  if (preset_password.size() < 2 || !preset_password.starts_with(kSealedMarker)) {
    return std::nullopt;
  }
  auto digest = base64_decode(std::string_view(preset_password).substr(kSealedMarker.size()));
  // The exact size matters because is_preset_password later reads kDigestSize bytes from this
  // buffer.
  if (!digest || digest->size() != kDigestSize) return std::nullopt;
  return digest;
}

bool equal_in_constant_time(const void* a, const void* b, std::size_t size) {
  return sodium_memcmp(a, b, size) == 0;
}

}  // namespace

PresetPassword get_preset_password_and_salt() {
  const LockedOptionMap& presets = preset_settings();
  // Password and salt are copied under one lock, so they belong to the same state of the settings.
  std::shared_lock guard(presets.lock);
  const auto entry = [&](const char* key) {
    const auto found = presets.values.find(key);
    return found != presets.values.end() ? found->second : std::string{};
  };
  return {entry("password"), entry("salt")};
}

bool is_preset_password_valid() {
  const PresetPassword preset = get_preset_password_and_salt();
  if (preset.password.empty()) return false;
  return preset.salt.empty() || preset_digest(preset.password).has_value();
}

bool is_preset_password(const std::string& password, const PresetPassword& preset) {
  if (preset.salt.empty()) {
    // The sizes must match before the bytes are compared, since sodium_memcmp reads the same
    // number from both sides; a difference in length therefore answers at once.
    return password.size() == preset.password.size() &&
           equal_in_constant_time(password.data(), preset.password.data(), password.size());
  }
  const auto expected = preset_digest(preset.password);
  if (!expected) return false;
  const Bytes digest = password_digest(password, preset.salt);
  return equal_in_constant_time(digest.data(), expected->data(), kDigestSize);
}

}  // namespace tov_common::config::permanent_password
