#pragma once
// Compact JSON text written piece by piece, for large texts that a document would cost twice (built, then
// dumped). Texts come out as nlohmann's dump() writes them: UTF-8 as it is, "\uXXXX" only for control characters.
#include <string>
#include <string_view>

namespace json_text {

// The quoted, escaped text.
void appendText(std::string& out, std::string_view utf8);
// "," unless out ends with "{" or "[" (the first member or element follows).
void separate(std::string& out);
// The separator, the quoted key and ":"; the value follows.
void appendKey(std::string& out, std::string_view key);

}  // namespace json_text
