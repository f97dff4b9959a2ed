#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov_common::config {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet with "=" padding.
std::string base64_encode(const std::uint8_t* data, std::size_t size);
std::string base64_encode(const Bytes& data);
std::string base64_encode(std::string_view data);
// Strict decoding: the whole text must be valid, correctly padded base64.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace tov_common::config
