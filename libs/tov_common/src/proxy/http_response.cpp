/*
 * Walks once through the text of an HTTP/1.x response header, checks its form and extracts the
 * status code. The parser moves a cursor over the caller's text; a step either passes what it
 * expects or ends the parse with a message. Field names and values are checked for permitted
 * characters and then dropped, so the status is all that a well-formed header yields.
 */
#include "proxy/http_response.h"

#include <cctype>
#include <cstring>

namespace tov_common::proxy {

namespace {

// The cast to unsigned char is needed because isalnum is undefined for negative values, which
// bytes from 0x80 up have where char is signed.
bool is_token_char(char c) {
  // strchr finds the terminating NUL too, so NUL is tested apart.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
}

// Visible characters, space, tab and obs-text.
bool is_text_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '\t' || (byte >= 0x20 && byte != 0x7f);
}

// peek() and advance() do no check of their own, so the parser tests at_end() first. That keeps
// position_ within the text, which take() relies on: substr throws for a start past the end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }
  void advance() { ++position_; }
  bool take(std::string_view expected) {
    if (text_.substr(position_, expected.size()) != expected) return false;
    position_ += expected.size();
    return true;
  }
  // A line end: "\r\n" or a bare "\n".
  bool take_newline() { return take("\r\n") || take("\n"); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

ParsedResponse failure(const char* message) { return {std::nullopt, std::string(message)}; }

}  // namespace

ParsedResponse parse_http_response(std::string_view header) {
  Cursor cursor(header);
  while (cursor.take_newline()) {
  }
  // Neither status nor error is set here, which tells an empty answer from a malformed one.
  if (cursor.at_end()) return {};
  if (!cursor.take("HTTP/1.")) return failure("invalid HTTP version");
  if (cursor.at_end()) return {};
  if (cursor.peek() != '0' && cursor.peek() != '1') return failure("invalid HTTP version");
  cursor.advance();
  if (!cursor.take(" ")) return failure("invalid token");

  std::uint16_t status = 0;
  // Three digits give at most 999, which fits 16 bits. In "2000" the fourth digit is neither a
  // line end nor a space, so the checks after the loop reject it.
  for (int digit = 0; digit < 3; ++digit) {
    if (cursor.at_end() || !std::isdigit(static_cast<unsigned char>(cursor.peek()))) {
      return failure("invalid HTTP status-code");
    }
    status = static_cast<std::uint16_t>(status * 10 + (cursor.peek() - '0'));
    cursor.advance();
  }
  if (!cursor.take_newline()) {
    if (!cursor.take(" ")) return failure("invalid HTTP status-code");
    while (!cursor.at_end() && cursor.peek() != '\r' && cursor.peek() != '\n') {
      if (!is_text_char(cursor.peek())) return failure("invalid token");
      cursor.advance();
    }
    if (!cursor.take_newline()) return failure("invalid new line");
  }

  std::size_t fields = 0;
  while (!cursor.take_newline()) {
    if (cursor.at_end()) return failure("invalid new line");
    if (++fields > kMaxResponseHeaderFields) return failure("too many headers");
    bool named = false;
    while (!cursor.at_end() && is_token_char(cursor.peek())) {
      cursor.advance();
      named = true;
    }
    if (!named || !cursor.take(":")) return failure("invalid header name");
    // A "\r" without "\n" ends this loop too, and take_newline() then refuses it.
    while (!cursor.at_end() && cursor.peek() != '\r' && cursor.peek() != '\n') {
      if (!is_text_char(cursor.peek())) return failure("invalid header value");
      cursor.advance();
    }
    if (!cursor.take_newline()) return failure("invalid header value");
  }
  return {status, std::nullopt};
}

}  // namespace tov_common::proxy
