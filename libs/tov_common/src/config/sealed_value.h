#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tov_common::config {

// Length limits of sealed secrets, in Unicode scalar values.
inline constexpr std::size_t kSecretLengthLimit = 128;
inline constexpr std::size_t kTrustedDevicesLengthLimit = 1048576;
// Above kSecretLengthLimit: the account server's tokens may be longer.
inline constexpr std::size_t kTokenLengthLimit = 4096;

inline constexpr std::string_view kSealedMarker = "00";
inline constexpr std::string_view kHashedPasswordMarker = "01";

struct OpenedValue {
  std::string text;
  bool opened = false;
  // A plain value that should be sealed at the next store.
  bool store_hint = false;
};

// Opens a stored "<marker><base64>" value; a text that does not open is returned as found.
OpenedValue decrypt_stored_value(std::string_view text, std::string_view marker);

// "00" + base64 of the sealed text; "" for an empty text or one longer than limit; a text
// that already looks sealed is returned unchanged ("Duplicate encryption!").
std::string encrypt_stored_value(std::string_view text, std::size_t limit);

// The sealed text to write for a plain value: the previous sealed text when it opens to the
// same value, else a fresh seal (limit 128).
std::string reseal_if_changed(std::string_view plain, std::string_view previous);

// "00" followed by base64 of 16 bytes or more: a sealed value, openable here or not.
bool looks_sealed(std::string_view text);

}  // namespace tov_common::config
