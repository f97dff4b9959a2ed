/*
 * Reads JSON text forward through one cursor, pos_, with the caller asking for each token it
 * expects. A read returns false on failure, and fail keeps the first failure with its position. To
 * walk an array or object, a caller opens it, sets its own first flag to true, then alternates
 * next_element or next_key with reading one value until has comes back false. Opening takes a unit
 * from budget_ and the closing bracket returns it, while skip_value tracks brackets on its own
 * stack. Decoded strings share scratch_, so use or copy one before reading the next.
 */
#include "ipc/json_reader.h"

#include <charconv>
#include <cmath>

namespace libkestrio::ipc {
namespace {

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponents are counted up to here, beyond the digit count of any text.
constexpr long long kExponentLimit = 1'000'000'000'000'000;

// Does not refuse surrogates: byte strings rely on 0xDC00 coming out as the three bytes ED B0 80.
// As an ordinary case, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool is_leading_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trailing_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string_view json_kind_name(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return "boolean";
    case JsonKind::Number: return "number";
    case JsonKind::String: return "string";
    case JsonKind::Array: return "sequence";
    case JsonKind::Object: return "map";
  }
  return "value";
}

// Returning false lets callers write "return fail(...)". Later failures are ignored, so the report
// names the original cause and not an error that followed from it.
bool JsonReader::fail(ReadFailureKind kind, std::string description) {
  if (!failed_) {
    failed_ = true;
    failure_kind_ = kind;
    failure_description_ = std::move(description);
    failure_position_ = pos_;
  }
  return false;
}

ReadFailure JsonReader::failure() const {
  ReadFailure failure{failure_kind_, failure_description_, 1, 0};
  const std::size_t end = failure_position_ < text_.size() ? failure_position_ : text_.size();
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++failure.line;
      line_start = i + 1;
    }
  }
  failure.column = end - line_start;
  return failure;
}

void JsonReader::skip_whitespace() {
  while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
}

// Judges by the first character alone and leaves the cursor on it, so a malformed value such as
// "nul" is found only by the read that follows.
bool JsonReader::peek_kind(JsonKind& kind) {
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  const char c = text_[pos_];
  switch (c) {
    case 'n': kind = JsonKind::Null; return true;
    case 't':
    case 'f': kind = JsonKind::Bool; return true;
    case '"': kind = JsonKind::String; return true;
    case '[': kind = JsonKind::Array; return true;
    case '{': kind = JsonKind::Object; return true;
    default:
      if (c == '-' || is_digit(c)) {
        kind = JsonKind::Number;
        return true;
      }
      return fail(ReadFailureKind::Syntax, "expected value");
  }
}

// Does not look at what comes after the literal; in "nullx" the x is left for the next read to
// refuse.
bool JsonReader::expect_literal(std::string_view literal) {
  for (const char expected : literal) {
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (text_[pos_] != expected) return fail(ReadFailureKind::Syntax, "expected ident");
    ++pos_;
  }
  return true;
}

bool JsonReader::read_null() {
  skip_whitespace();
  return expect_literal("null");
}

bool JsonReader::read_bool(bool& value) {
  skip_whitespace();
  if (!at_end() && text_[pos_] == 't') {
    value = true;
    return expect_literal("true");
  }
  // Whatever does not start with t is tried as "false", so a value of another kind fails here. The
  // output is set before the check and means nothing when the read fails.
  value = false;
  return expect_literal("false");
}

// Checks the grammar by hand while collecting an integer significand. Plain integers that fit are
// answered from it, and the rest are converted from the same stretch of text by from_chars.
bool JsonReader::read_number(JsonNumber& number) {
  skip_whitespace();
  const std::size_t start = pos_;
  const bool negative = !at_end() && text_[pos_] == '-';
  if (negative) ++pos_;
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  if (!is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
  std::uint64_t significand = 0;
  bool overflow = false;
  // The decimal magnitude of the digits: the count of integer digits, or minus the count of
  // zeros after the point when the integer part is 0; with the exponent it tells a number too
  // large from one too small.
  long long magnitude = 0;
  if (text_[pos_] == '0') {
    ++pos_;
    // JSON allows no leading zeros, so "01" is an error and not the number 1.
    if (!at_end() && is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
  } else {
    while (!at_end() && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 collected, a
      // next digit of 5 just fits and gives UINT64_MAX, while 6 sets overflow. From then on the
      // significand is stale and the number becomes a double, but the digits are still counted.
      if (significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      ++magnitude;
      ++pos_;
    }
  }
  bool real = false;
  if (!at_end() && text_[pos_] == '.') {
    real = true;
    ++pos_;
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
    const bool zero_integer = magnitude == 0;
    while (!at_end() && text_[pos_] == '0') {
      // In 0.001 this gives -2. In 10.001 the magnitude stays 2, since the integer digits already
      // set the size.
      if (zero_integer) --magnitude;
      ++pos_;
    }
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  long long exponent = 0;
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    real = true;
    ++pos_;
    bool exponent_negative = false;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      exponent_negative = text_[pos_] == '-';
      ++pos_;
    }
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
    while (!at_end() && is_digit(text_[pos_])) {
      // Past the limit further digits are consumed but not added, so a very long exponent cannot
      // overflow. The value kept is still large enough to decide the sign of magnitude + exponent.
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!real && !overflow) {
    if (!negative) {
      number = {JsonNumber::Kind::Unsigned, significand, 0, 0};
      return true;
    }
    // The limit is 2^63 because i64 reaches one further below zero than above. Negating in
    // unsigned arithmetic avoids signed overflow at that edge: 5 becomes 2^64 - 5, which converts
    // to -5. Zero is left out so that -0 goes on to the double path and keeps its sign.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      number = {JsonNumber::Kind::Signed, 0, static_cast<std::int64_t>(0 - significand), 0};
      return true;
    }
  }
  double value = 0;
  const char* first = text_.data() + start;
  const auto [end, error] = std::from_chars(first, text_.data() + pos_, value);
  // from_chars uses this one code for both directions, hence the magnitude. 1e400 gives 1 + 400 =
  // 401 and fails, while 1e-400 gives 1 - 400 = -399 and reads as zero with its sign.
  if (error == std::errc::result_out_of_range) {
    // Out of range is either too large, which fails, or too small, which reads as zero.
    if (magnitude + exponent > 0) {
      return fail(ReadFailureKind::Syntax, "number out of range");
    }
    value = negative ? -0.0 : 0.0;
  } else if (error != std::errc() || end != text_.data() + pos_ || !std::isfinite(value)) {
    return fail(ReadFailureKind::Syntax, "number out of range");
  }
  number = {JsonNumber::Kind::Real, 0, 0, value};
  return true;
}

// Needs exactly four digits, in either case. The cursor moves before the check, so a bad digit is
// reported one position past itself.
bool JsonReader::read_hex4(std::uint16_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a string");
    const char c = text_[pos_++];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return fail(ReadFailureKind::Syntax, "invalid escape");
    }
    unit = static_cast<std::uint16_t>(unit * 16 + digit);
  }
  return true;
}

// Decodes one escape (the backslash already passed) into the scratch buffer.
bool JsonReader::read_escape(StringMode mode) {
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': break;
    default: return fail(ReadFailureKind::Syntax, "invalid escape");
  }
  std::uint16_t unit = 0;
  if (!read_hex4(unit)) return false;
  // A trailing half with no leading half before it is no character. Text refuses it, and Bytes
  // keeps it as three bytes.
  if (is_trailing_surrogate(unit)) {
    if (mode == StringMode::Text) {
      return fail(ReadFailureKind::Syntax, "lone leading surrogate in hex escape");
    }
    append_utf8(scratch_, unit);
    return true;
  }
  if (!is_leading_surrogate(unit)) {
    append_utf8(scratch_, unit);
    return true;
  }
  // Both characters must be present before the second half is read. A leading half followed by
  // anything else is alone, which again only Bytes accepts.
  const bool escape_follows = pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
  if (!escape_follows) {
    if (mode == StringMode::Text) {
      return fail(ReadFailureKind::Syntax, "unexpected end of hex escape");
    }
    append_utf8(scratch_, unit);
    return true;
  }
  pos_ += 2;
  std::uint16_t trailing = 0;
  if (!read_hex4(trailing)) return false;
  if (!is_trailing_surrogate(trailing)) {
    return fail(ReadFailureKind::Syntax, "lone leading surrogate in hex escape");
  }
  // Each half carries ten bits above 0x10000. For D83D and DE00 that is 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600.
  append_utf8(scratch_, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(trailing) - 0xDC00));
  return true;
}

bool JsonReader::read_string(StringMode mode, std::string_view& value) {
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  if (text_[pos_] != '"') return fail(ReadFailureKind::InvalidType, "expected a string");
  const std::size_t start = ++pos_;
  // Without escapes the string is a view of the text.
  while (pos_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      value = text_.substr(start, pos_ - start);
      ++pos_;
      return true;
    }
    // An escape ends the fast path because the result no longer matches the raw text. A control
    // character in Text mode also stops here and is refused by the loop below.
    if (c == '\\' || (c < 0x20 && mode == StringMode::Text)) break;
    ++pos_;
  }
  // Starts with the part already scanned, so the second loop goes on from the cursor without
  // rereading.
  scratch_.assign(text_.data() + start, pos_ - start);
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      value = scratch_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!read_escape(mode)) return false;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 && mode == StringMode::Text) {
      return fail(ReadFailureKind::Syntax,
                  "control character (\\u0000-\\u001F) found while parsing a string");
    }
    scratch_.push_back(c);
    ++pos_;
  }
  return fail(ReadFailureKind::EndOfInput, "EOF while parsing a string");
}

bool JsonReader::enter(char open) {
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  if (text_[pos_] != open) {
    return fail(ReadFailureKind::InvalidType, open == '[' ? "expected a sequence" : "expected a map");
  }
  // The last unit is never spent: starting from 128, 127 nested brackets open and the next one
  // fails. This bounds callers that recurse once per level.
  if (budget_ <= 1) return fail(ReadFailureKind::NestingTooDeep, "recursion limit exceeded");
  --budget_;
  ++pos_;
  return true;
}

bool JsonReader::begin_array() { return enter('['); }
bool JsonReader::begin_object() { return enter('{'); }

bool JsonReader::next_element(bool& first, bool& has) {
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') {  // "[1,]" fails at its comma below
    ++pos_;
    ++budget_;
    has = false;
    return true;
  }
  // The first element has no comma before it. The cursor stays on whatever is there, so "[,1]"
  // passes here and fails when the value is read.
  if (first) {
    first = false;
    has = true;
    return true;
  }
  if (c != ',') return fail(ReadFailureKind::Syntax, "expected `,` or `]`");
  ++pos_;
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  if (text_[pos_] == ']') return fail(ReadFailureKind::TrailingComma, "trailing comma");
  has = true;
  return true;
}

// On success the cursor stands just after the colon, and the caller must read or skip the value
// before calling again. The key is a view with the same short life as one from read_string, so
// copy it before reading a string value.
bool JsonReader::next_key(bool& first, bool& has, std::string_view& key) {
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing an object");
  const char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    ++budget_;
    has = false;
    return true;
  }
  if (!first) {
    if (c != ',') return fail(ReadFailureKind::Syntax, "expected `,` or `}`");
    ++pos_;
    skip_whitespace();
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (text_[pos_] == '}') return fail(ReadFailureKind::TrailingComma, "trailing comma");
  }
  first = false;
  if (text_[pos_] != '"') return fail(ReadFailureKind::Syntax, "key must be a string");
  if (!read_string(StringMode::Text, key)) return false;
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing an object");
  if (text_[pos_] != ':') return fail(ReadFailureKind::Syntax, "expected `:`");
  ++pos_;
  has = true;
  return true;
}

// Checks form without decoding, so scratch_ and any view into it survive a skip. Surrogate halves
// are not paired, so a lone one passes here although read_string in Text mode would refuse it. Raw
// control characters fail, as in Text mode.
bool JsonReader::skip_string() {
  ++pos_;  // the opening quote
  while (pos_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '"') return true;
    if (c < 0x20) {
      // Steps back so the failure points at the control character itself.
      --pos_;
      return fail(ReadFailureKind::Syntax,
                  "control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') continue;
    if (at_end()) break;
    const char escape = text_[pos_++];
    switch (escape) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint16_t unused = 0;
        if (!read_hex4(unused)) return false;
        break;
      }
      default: return fail(ReadFailureKind::Syntax, "invalid escape");
    }
  }
  return fail(ReadFailureKind::EndOfInput, "EOF while parsing a string");
}

// Follows the same grammar as read_number but converts nothing, so 1e999 can be skipped although
// reading it fails. The cursor must be on a character, not at the end.
bool JsonReader::skip_number() {
  if (text_[pos_] == '-') ++pos_;
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
  if (text_[pos_] == '0') {
    ++pos_;
    if (!at_end() && is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
  } else if (is_digit(text_[pos_])) {
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  } else {
    return fail(ReadFailureKind::Syntax, "invalid number");
  }
  if (!at_end() && text_[pos_] == '.') {
    ++pos_;
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail(ReadFailureKind::Syntax, "invalid number");
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  return true;
}

bool JsonReader::skip_scalar() {
  switch (text_[pos_]) {
    case 'n': return expect_literal("null");
    case 't': return expect_literal("true");
    case 'f': return expect_literal("false");
    case '"': return skip_string();
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return skip_number();
      return fail(ReadFailureKind::Syntax, "expected value");
  }
}

// Callers must have skipped whitespace and ruled out the end of the text, as the first character
// is read unchecked.
bool JsonReader::skip_key_and_colon() {
  if (text_[pos_] != '"') return fail(ReadFailureKind::Syntax, "key must be a string");
  if (!skip_string()) return false;
  skip_whitespace();
  if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing an object");
  if (text_[pos_] != ':') return fail(ReadFailureKind::Syntax, "expected `:`");
  ++pos_;
  return true;
}

// Iterative: the open brackets live in skip_stack_, so any depth is passed over.
bool JsonReader::skip_value() {
  // A skip that failed midway leaves its brackets behind, and these would be taken for open ones
  // here.
  skip_stack_.clear();
  for (;;) {
    // A value is expected here.
    skip_whitespace();
    if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
    const char c = text_[pos_];
    // An empty array or object is a complete value already, so it is neither pushed nor passed to
    // skip_scalar.
    bool closed_at_once = false;
    if (c == '[' || c == '{') {
      ++pos_;
      skip_whitespace();
      if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
      if (text_[pos_] == (c == '[' ? ']' : '}')) {
        ++pos_;
        closed_at_once = true;
      } else {
        // In [1,{"a":[]}] the stack grows to "[", then to "[{" at the object. The inner [] is
        // passed at once, } and ] each pop one bracket, and the empty stack ends the skip.
        skip_stack_.push_back(c);
        if (c == '{') {
          if (!skip_key_and_colon()) return false;
        }
        continue;
      }
    }
    if (!closed_at_once && !skip_scalar()) return false;
    // After a value: close brackets or move to the next element.
    for (;;) {
      // No bracket is open, so the value just passed was the one asked for. The cursor stays right
      // behind it.
      if (skip_stack_.empty()) return true;
      skip_whitespace();
      if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
      const char open = skip_stack_.back();
      const char close = open == '[' ? ']' : '}';
      const char next = text_[pos_];
      if (next == close) {
        ++pos_;
        skip_stack_.pop_back();
        continue;
      }
      if (next != ',') {
        return fail(ReadFailureKind::Syntax, open == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      }
      ++pos_;
      skip_whitespace();
      if (at_end()) return fail(ReadFailureKind::EndOfInput, "EOF while parsing a value");
      if (text_[pos_] == close) return fail(ReadFailureKind::TrailingComma, "trailing comma");
      // In an object the comma must be followed by a key, which is passed here so that the outer
      // loop again starts at a value.
      if (open == '{' && !skip_key_and_colon()) return false;
      break;
    }
  }
}

}  // namespace libkestrio::ipc
