/*
 * Turns secrets into marked base64 text and back with the machine key. Opening needs the marker,
 * valid base64 and a successful decryption; if one fails, the input comes back with opened false.
 * Sealing first checks for text that is already sealed, and resealing combines both directions to
 * keep a stored text whose value did not change.
 */
#include "config/sealed_value.h"

#include "config/base64.h"
#include "config/log.h"
#include "config/machine_key.h"
#include "lib/utf8.h"

namespace tov_common::config {
namespace {

constexpr std::size_t kMinSealedBytes = 16;

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

bool looks_sealed(std::string_view text) {
  if (text.size() < 3 || !text.starts_with(kSealedMarker)) return false;
  // "00abcd" decodes to only 3 bytes, under the minimum of 16, and so counts as plain text.
  const auto decoded = base64_decode(text.substr(kSealedMarker.size()));
  return decoded && decoded->size() >= kMinSealedBytes;
}

OpenedValue decrypt_stored_value(std::string_view text, std::string_view marker) {
  if (text.empty()) return {};
  if (text.size() >= 3 && text.starts_with(marker)) {
    if (const auto decoded = base64_decode(text.substr(marker.size()))) {
      if (const auto plain = machine_key_crypt(*decoded, false)) {
        return {lib::to_valid_utf8(std::string_view(
                    reinterpret_cast<const char*>(plain->data()), plain->size())),
                true, false};
      }
    }
  }
  // Text that looks sealed but does not open here gets no hint, since it must not be taken for
  // plain text and sealed again.
  const bool store_hint = marker == kSealedMarker ? !looks_sealed(text) : true;
  return {std::string(text), false, store_hint};
}

std::string encrypt_stored_value(std::string_view text, std::size_t limit) {
  if (text.empty()) return {};
  if (looks_sealed(text)) {
    TOV_LOG(kPasswordSecurityTarget, err, "Duplicate encryption!");
    return std::string(text);
  }
  if (lib::utf8_length(text) > limit) return {};
  const auto sealed = machine_key_crypt(to_bytes(text), true);
  if (!sealed) return std::string(text);
  return std::string(kSealedMarker) + base64_encode(*sealed);
}

std::string reseal_if_changed(std::string_view plain, std::string_view previous) {
  const OpenedValue old = decrypt_stored_value(previous, kSealedMarker);
  if (old.opened && old.text == plain) return std::string(previous);
  return encrypt_stored_value(plain, kSecretLengthLimit);
}

}  // namespace tov_common::config
