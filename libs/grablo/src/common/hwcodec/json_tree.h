#pragma once
// A parsed JSON value that keeps every object member, repeated names included, in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stream/result.h"

namespace grablo::common::hwcodec {

struct JsonNode {
  // Declared here and defaulted where the type is complete, which clang needs for the members.
  JsonNode();
  JsonNode(const JsonNode&);
  JsonNode(JsonNode&&) noexcept;
  JsonNode& operator=(const JsonNode&);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  enum class Kind { Null, Boolean, Negative, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t negative = 0;                              // Kind::Negative: an integer below 0
  std::uint64_t unsigned_value = 0;                       // Kind::Unsigned: an integer of 0 or more
  std::string text;                                       // Kind::String
  std::vector<JsonNode> items;                            // Kind::Array
  std::vector<std::pair<std::string, JsonNode>> members;  // Kind::Object
};

// One JSON value, surrounded only by JSON whitespace; the error is the reader's message.
tov_common::stream::Result<JsonNode, std::string> parse_json_tree(std::string_view text);

}  // namespace grablo::common::hwcodec
