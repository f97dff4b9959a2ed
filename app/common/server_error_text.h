#pragma once
// What the user reads of a server's failed answer: one short line, "HTTP <status>, <reason>" and the start of
// the body, never the whole of what a bad server sends.
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr size_t kMostShownBodyChars = 120;

// The text on one line: every run of blanks and line breaks as one space, cut after most characters with "…".
std::string oneLineText(std::string_view text, size_t most = kMostShownBodyChars);
// "HTTP 500, Internal Server Error", then ": " and the body on one line when there is one; secrets masked.
std::string serverErrorText(int statusCode, std::string_view body);

}  // namespace common
