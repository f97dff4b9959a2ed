#pragma once
// JSON text from outside read with its nesting bounded, and its texts when asked: a deeper value or a longer text
// is refused while it is parsed, before anything walks it (dump, copy and comparison recurse once per level) and
// before the document holds a copy of the text.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bounded_json {

using Json = nlohmann::ordered_json;

// Objects and lists inside one another, the outermost counted.
inline constexpr int kMostDepth = 128;

// A value nested deeper than kMostDepth; what() is "The answer is nested more than 128 levels deep".
class TooDeep : public std::runtime_error {
 public:
  TooDeep();
};

// A text or key longer than asked; what() names the key it stands under ("\"note\" is longer than 1024 KB").
class TextTooLong : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of the text; throws Json::exception for text that is not JSON (a number out of range among it),
// TooDeep for one nested too deep and TextTooLong for a text or key of more than mostTextBytes.
Json parse(std::string_view text, std::optional<size_t> mostTextBytes = std::nullopt);
// The value, or a discarded value (is_discarded()) for text that is not JSON or is nested too deep.
Json parseOrDiscarded(std::string_view text);

}  // namespace bounded_json
