#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov_common::proxy {

inline constexpr std::size_t kMaxResponseHeaderFields = 16;

// The status line and header fields of an HTTP/1.x response header.
struct ParsedResponse {
  std::optional<std::uint16_t> status;  // none when the header holds no status line
  std::optional<std::string> error;     // the parser's message for a malformed header
};

ParsedResponse parse_http_response(std::string_view header);

}  // namespace tov_common::proxy
