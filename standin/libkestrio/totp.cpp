/*
 * Makes and checks six-digit time codes and writes bytes as base32 text. totpCode and totpMatches
 * both divide the time by the step length and leave the HMAC work to codeOfStep, so a code made by
 * one is accepted by the other within the neighbouring steps.
 */
#include "libkestrio/totp.h"

#include <array>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kestrio::standin {

namespace {

constexpr int64_t kStepSeconds = 30;

std::string codeOfStep(const std::vector<uint8_t>& secret, int64_t step) {
  std::array<uint8_t, 8> counter{};
  // Big-endian, lowest byte last: step 258 gives 0, 0, 0, 0, 0, 0, 1, 2.
  for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<uint8_t>(step & 0xff);
  std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter.data(), counter.size(), digest.data(),
       &length);
  // SHA-1 gives 20 bytes and the offset is at most 15, so the four bytes read end at index 18 or
  // earlier.
  const int offset = digest[length - 1] & 0x0f;
  const uint32_t binary = (static_cast<uint32_t>(digest[offset] & 0x7f) << 24) |
                          (static_cast<uint32_t>(digest[offset + 1]) << 16) |
                          (static_cast<uint32_t>(digest[offset + 2]) << 8) | digest[offset + 3];
  char text[8];
  std::snprintf(text, sizeof text, "%06u", binary % 1000000);
  return text;
}

}  // namespace

std::string base32Encode(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string text;
  uint32_t buffer = 0;
  int bits = 0;
  // No padding is added: the byte 0xff gives "7" from its first five bits, and its last three,
  // filled with zeros to 11100, give "4".
  for (uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      text += kAlphabet[(buffer >> (bits - 5)) & 0x1f];
      bits -= 5;
    }
  }
  if (bits > 0) text += kAlphabet[(buffer << (5 - bits)) & 0x1f];
  return text;
}

std::string totpCode(const std::vector<uint8_t>& secret, int64_t unixSeconds) {
  return codeOfStep(secret, unixSeconds / kStepSeconds);
}

bool totpMatches(const std::vector<uint8_t>& secret, const std::string& code, int64_t unixSeconds) {
  const int64_t step = unixSeconds / kStepSeconds;
  for (int64_t near : {step - 1, step, step + 1}) {
    if (codeOfStep(secret, near) == code) return true;
  }
  return false;
}

}  // namespace kestrio::standin
