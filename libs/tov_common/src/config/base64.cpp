/*
 * Converts between bytes and padded base64 through libsodium, refusing text that does not decode
 * to its very end.
 */
#include "config/base64.h"

#include <sodium.h>

namespace tov_common::config {

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string base64_encode(const Bytes& data) { return base64_encode(data.data(), data.size()); }

std::string base64_encode(std::string_view data) {
  return base64_encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return Bytes{};  // libsodium takes no null pointers, which an empty view may hold
  // An upper bound, as padding shortens the result: "QQ==" gets 3 bytes here, decodes to 1 and is
  // cut to that below.
  Bytes out(text.size() / 4 * 3);
  std::size_t size = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping at a foreign character, so
  // the end must be compared too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace tov_common::config
