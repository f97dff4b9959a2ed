#pragma once
// Base32 of RFC 4648 read back (no padding), for tests that check a provisioning secret.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<uint8_t> base32Decode(const std::string& text) {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= '2' && c <= '7' ? c - '2' + 26 : -1;
    if (value < 0) continue;
    buffer = (buffer << 5) | value;
    bits += 5;
    if (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  return bytes;
}

}  // namespace test_support
