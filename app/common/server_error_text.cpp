/*
 * Condenses a status code and a response body into a single line of text. The number and its
 * phrase come first, and the body is flattened and shortened before the masking step gets it. An
 * empty or all-blank body leaves just the status part.
 */
#include "common/server_error_text.h"

#include <cctype>

#include "utils/masked_secrets.h"

namespace common {

namespace {

std::string_view reasonPhrase(int statusCode) {
  switch (statusCode) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown Status";
  }
}

bool continuesCharacter(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

}  // namespace

// One pass over the bytes. A run of blanks is merely remembered and written once a further
// character follows, so leading and trailing blanks vanish. With most 3, "a  bcd" becomes "a b…":
// the mark comes on top of the count.
std::string oneLineText(std::string_view text, size_t most) {
  std::string out;
  size_t shown = 0;
  size_t continued = 0;  // later bytes of the last character
  bool blank = false;
  for (const char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (std::isspace(c) || c < 0x20 || c == 0x7F) {
      blank = !out.empty();
      continue;
    }
    // A character's later bytes go with it; a stray one counts as a character of its own.
    if (continuesCharacter(c) && !out.empty() && !blank && continued < 3) {
      out += byte;
      ++continued;
      continue;
    }
    continued = 0;
    // A pending space needs room too: with most 3, "ab c" ends as "ab…", since the space and the
    // "c" would make four.
    if (shown + (blank ? 1 : 0) >= most) {
      out += "…";
      return out;
    }
    if (blank) {
      out += ' ';
      ++shown;
      blank = false;
    }
    out += byte;
    ++shown;
  }
  return out;
}

std::string serverErrorText(int statusCode, std::string_view body) {
  std::string text = "HTTP " + std::to_string(statusCode) + ", " + std::string(reasonPhrase(statusCode));
  const std::string shown = oneLineText(body);
  if (!shown.empty()) text += ": " + utils::maskedText(shown);
  return text;
}

}  // namespace common
