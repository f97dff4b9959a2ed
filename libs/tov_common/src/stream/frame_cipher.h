#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bytes_codec/io_error.h"

namespace tov_common::stream {

using Payload = std::vector<std::uint8_t>;

inline constexpr std::size_t kCipherKeySize = 32;
inline constexpr std::size_t kSealOverhead = 16;

// Seals and opens the payloads of one stream with a secret box; the nonce of each frame is
// its per-direction counter, little-endian, in the first 8 of 24 bytes.
struct FrameCipher {
  FrameCipher(const std::array<std::uint8_t, kCipherKeySize>& key, std::uint64_t outgoing = 0,
              std::uint64_t incoming = 0);
  FrameCipher(const FrameCipher&) = delete;
  FrameCipher& operator=(const FrameCipher&) = delete;
  ~FrameCipher();

  std::array<std::uint8_t, kCipherKeySize> key;
  std::uint64_t outgoing_counter;
  std::uint64_t incoming_counter;
};

// The sealed payload: the authenticator, then the ciphertext (plaintext length + 16).
Payload encrypt_frame(FrameCipher& cipher, std::span<const std::uint8_t> plaintext);
// The same into a buffer the caller reuses from frame to frame.
void encrypt_frame_into(FrameCipher& cipher, std::span<const std::uint8_t> plaintext, Payload& sealed);

// Opens a received payload in place; payloads under 2 bytes pass unchanged and are not counted.
// On "decryption error" the payload keeps its received bytes.
std::optional<bytes_codec::IoError> decrypt_frame(FrameCipher& cipher, Payload& payload);
// The same where the received bytes lie: on success `received` is narrowed to the plaintext,
// which lies where the ciphertext was (behind the 16-byte authenticator); on "decryption
// error" it is left as it was.
std::optional<bytes_codec::IoError> decrypt_frame_in_place(FrameCipher& cipher,
                                                           std::span<std::uint8_t>& received);

}  // namespace tov_common::stream
