// The HTTP CONNECT (and HTTPS proxy) response parser: it never crashes, a read header has a
// status, and a header it accepts holds no control character but tab and line ends up to the
// empty line that ends it.
#include <algorithm>
#include <string_view>

#include "fuzz_target.h"
#include "proxy/http_response.h"

namespace norvane_fuzz {

namespace {

// The header from its status line to the line end before the empty line.
std::string_view header_lines(std::string_view text) {
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  const std::size_t end = std::min(text.find("\n\n"), text.find("\n\r\n"));
  return text.substr(0, end);
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const auto parsed = tov_common::proxy::parse_http_response(as_text(input));
  require(!(parsed.status && parsed.error), "a response has a status or an error, not both");
  if (!parsed.status) return Verdict::Refused;
  require(*parsed.status <= 999, "the status has three digits");
  const std::string_view header = header_lines(as_text(input));
  const bool clean = std::none_of(header.begin(), header.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f;
  });
  require(clean, "an accepted header holds no control character");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
