#pragma once
// A pull reader over the JSON text of one frame: tokens, numbers and strings read in place, values
// skipped without building anything, and one nesting budget for the whole message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/read_failure.h"

namespace libkestrio::ipc {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

std::string_view json_kind_name(JsonKind kind);

// A number as JSON reads it: an integer without fraction or exponent that fits u64 (or, when
// negative, i64); every other number, -0 included, as a double.
struct JsonNumber {
  enum class Kind { Unsigned, Signed, Real } kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double real_value = 0;
};

// How a string's content is decoded.
enum class StringMode {
  Text,   // valid text: raw control characters and lone surrogate escapes fail
  Bytes,  // a byte string: raw control characters kept, a lone surrogate escape as its 3 bytes
};

class JsonReader {
 public:
  // Arrays and objects nest at most this many levels; the message's own value is the first.
  static constexpr int kNestingBudget = 128;

  explicit JsonReader(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t position() const { return pos_; }

  // Records the first failure at the current position; always false.
  bool fail(ReadFailureKind kind, std::string description);
  bool failed() const { return failed_; }
  ReadFailure failure() const;

  void skip_whitespace();
  bool at_end() const { return pos_ >= text_.size(); }
  // The kind of the next value, after whitespace; fails at the end or before a non-value.
  bool peek_kind(JsonKind& kind);

  bool read_null();
  bool read_bool(bool& value);
  bool read_number(JsonNumber& number);
  // The decoded string; the view lives until the next string is read.
  bool read_string(StringMode mode, std::string_view& value);

  // "[" or "{" with one unit of the budget; the matching close gives it back.
  bool begin_array();
  bool begin_object();
  // Moves to the next element or entry; `has` is false at the closing bracket.
  bool next_element(bool& first, bool& has);
  bool next_key(bool& first, bool& has, std::string_view& key);

  // Passes over one well-formed value of any depth, without taking from the budget.
  bool skip_value();

 private:
  bool expect_literal(std::string_view literal);
  bool enter(char open);
  bool read_escape(StringMode mode);
  bool read_hex4(std::uint16_t& unit);
  bool skip_string();
  bool skip_number();
  bool skip_scalar();
  bool skip_key_and_colon();

  std::string_view text_;
  std::size_t pos_ = 0;
  int budget_ = kNestingBudget;
  std::string scratch_;
  std::string skip_stack_;
  bool failed_ = false;
  ReadFailureKind failure_kind_ = ReadFailureKind::Syntax;
  std::string failure_description_;
  std::size_t failure_position_ = 0;
};

}  // namespace libkestrio::ipc
