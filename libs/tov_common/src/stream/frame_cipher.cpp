/*
 * Seals outgoing and opens incoming payloads with libsodium's secret box. Nonces are not sent but
 * derived from a counter per direction, so both ends must share the starting counters and count
 * the same frames in the same order; a lost or repeated frame makes opening fail. The vector forms
 * wrap the buffer-reusing and in-place ones.
 */
#include "stream/frame_cipher.h"

#include <sodium.h>

#include <algorithm>

namespace tov_common::stream {

namespace {

using Nonce = std::array<std::uint8_t, crypto_secretbox_NONCEBYTES>;

Nonce nonce_for(std::uint64_t counter) {
  Nonce nonce{};
  // The lowest byte goes first: counter 258 gives the bytes 2 and 1, then zeros.
  for (std::size_t i = 0; i < 8; ++i) nonce[i] = static_cast<std::uint8_t>(counter >> (8 * i));
  return nonce;
}

bytes_codec::IoError decryption_error() {
  return {bytes_codec::IoErrorKind::Other, "decryption error", {}};
}

// Counts the frame and opens it with the next incoming nonce into `out`, which may be where the
// sealed bytes are. The authenticator is checked before anything is written.
bool open_sealed(FrameCipher& cipher, std::span<const std::uint8_t> sealed, std::uint8_t* out) {
  // Counted before the checks, so a frame that fails to open still uses up its number. A counter
  // starting at 0 gives the first frame nonce 1.
  ++cipher.incoming_counter;
  const Nonce nonce = nonce_for(cipher.incoming_counter);
  return sealed.size() >= kSealOverhead &&
         crypto_secretbox_open_easy(out, sealed.data(), sealed.size(), nonce.data(), cipher.key.data()) == 0;
}

}  // namespace

// The header states these sizes without including libsodium; a mismatch would make the library
// calls overrun the arrays, so it stops the build here.
static_assert(crypto_secretbox_KEYBYTES == kCipherKeySize);
static_assert(crypto_secretbox_MACBYTES == kSealOverhead);

FrameCipher::FrameCipher(const std::array<std::uint8_t, kCipherKeySize>& key_bytes,
                         std::uint64_t outgoing, std::uint64_t incoming)
    : key(key_bytes), outgoing_counter(outgoing), incoming_counter(incoming) {}

// A plain fill before destruction could be optimised away; sodium_memzero is not.
FrameCipher::~FrameCipher() { sodium_memzero(key.data(), key.size()); }

void encrypt_frame_into(FrameCipher& cipher, std::span<const std::uint8_t> plaintext, Payload& sealed) {
  ++cipher.outgoing_counter;
  const Nonce nonce = nonce_for(cipher.outgoing_counter);
  // The resize may move the buffer, so the plaintext must not lie inside it.
  sealed.resize(plaintext.size() + kSealOverhead);
  crypto_secretbox_easy(sealed.data(), plaintext.data(), plaintext.size(), nonce.data(),
                        cipher.key.data());
}

Payload encrypt_frame(FrameCipher& cipher, std::span<const std::uint8_t> plaintext) {
  Payload sealed;
  encrypt_frame_into(cipher, plaintext, sealed);
  return sealed;
}

std::optional<bytes_codec::IoError> decrypt_frame_in_place(FrameCipher& cipher,
                                                           std::span<std::uint8_t>& received) {
  if (received.size() < 2) return std::nullopt;
  // The plaintext takes the ciphertext's place, behind the authenticator: the secret box then
  // moves nothing.
  if (!open_sealed(cipher, received, received.data() + std::min(received.size(), kSealOverhead))) {
    return decryption_error();
  }
  received = received.subspan(kSealOverhead);
  return std::nullopt;
}

std::optional<bytes_codec::IoError> decrypt_frame(FrameCipher& cipher, Payload& payload) {
  std::span<std::uint8_t> bytes(payload);
  if (auto error = decrypt_frame_in_place(cipher, bytes)) return error;
  // The size difference is the 16-byte authenticator, or 0 for a short payload that passed
  // unchanged, in which case nothing is erased.
  payload.erase(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payload.size() - bytes.size()));
  return std::nullopt;
}

}  // namespace tov_common::stream
