#include "utils/masked_secrets.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "utils/ascii_case.h"
#include "utils/bounded_json.h"

namespace utils {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPasswordOption = "--password";

// Entries of JSON objects and JSON-like text: passwords, connection and account tokens, the account server's
// second-step secret and codes, authorisation values and password hashes.
bool isSecretEntry(std::string_view key) {
  static const std::array<std::string_view, 11> secrets = {"password",      "conntoken", "access_token", "refresh_token",
                                                           "id_token",      "token",     "secret",       "authorization",
                                                           "hash",          "verificationcode", "tfacode"};
  const std::string name = asciiLower(key);
  return std::find(secrets.begin(), secrets.end(), name) != secrets.end();
}

bool endsCredential(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == ','; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool startsWithWord(std::string_view text, size_t at, std::string_view lowerWord) {
  if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) return false;
  return at + lowerWord.size() <= text.size() && asciiLower(text.substr(at, lowerWord.size())) == lowerWord;
}

size_t credentialEnd(std::string_view text, size_t at) {
  while (at < text.size() && !endsCredential(text[at])) ++at;
  return at;
}

// Authorisation values anywhere in a text: the token behind every "Bearer" and blanks, and the value behind
// "Authorization:" (behind its scheme, e.g. "Basic", when it names one).
std::string maskedAuthorizationValues(std::string_view text) {
  std::string out;
  size_t i = 0;
  const auto keepBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) out += text[i++];
  };
  const auto maskCredential = [&] {
    const size_t end = credentialEnd(text, i);
    if (end > i) out += kMaskedSecret;
    i = end;
  };
  while (i < text.size()) {
    if (startsWithWord(text, i, "bearer") && i + 6 < text.size() && isBlank(text[i + 6])) {
      out.append(text.substr(i, 6));
      i += 6;
      keepBlanks();
      maskCredential();
      continue;
    }
    if (startsWithWord(text, i, "authorization:")) {
      out.append(text.substr(i, 14));
      i += 14;
      keepBlanks();
      // The bearer rule above takes a "Bearer" value.
      if (startsWithWord(text, i, "bearer")) continue;
      const size_t word = credentialEnd(text, i);
      size_t next = word;
      while (next < text.size() && isBlank(text[next])) ++next;
      const bool scheme = word > i && next > word && next < text.size() && !endsCredential(text[next]) &&
                          std::all_of(text.begin() + i, text.begin() + word, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
      if (scheme) {
        out.append(text.substr(i, next - i));
        i = next;
      }
      maskCredential();
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Query keys of links, once decoded; "key" is the peer's key that a link appends to the id, "[]" marks a list.
bool isSecretQueryKey(std::string_view key) {
  if (key.size() > 2 && key.substr(key.size() - 2) == "[]") key.remove_suffix(2);
  return isSecretEntry(key) || asciiLower(key) == "key";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The end of the JSON string that opens at start (one past its closing quote, or the text's end).
size_t stringEnd(std::string_view text, size_t start) {
  for (size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

size_t skipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Text that is not whole JSON: each quoted secret key followed by a colon gets "***" for its quoted value.
std::string maskedJsonLikeEntries(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t keyEnd = stringEnd(text, i);
    out.append(text.substr(i, keyEnd - i));
    const std::string_view key = text.substr(i + 1, keyEnd > i + 1 ? keyEnd - i - 2 : 0);
    i = keyEnd;
    const size_t colon = skipBlanks(text, i);
    if (!isSecretEntry(key) || colon >= text.size() || text[colon] != ':') continue;
    const size_t value = skipBlanks(text, colon + 1);
    if (value >= text.size() || text[value] != '"') continue;
    out.append(text.substr(i, value - i));
    out += std::string("\"") + kMaskedSecret + "\"";
    i = stringEnd(text, value);
  }
  return out;
}

// Where a word of free text ends: a link stands between blanks or quotes.
bool endsWord(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>'; }

// Pairs "key=value" joined by any of the separators, the value of each secret key masked.
std::string maskedPairs(std::string_view pairs, std::string_view separators) {
  std::string out;
  for (size_t start = 0; start <= pairs.size();) {
    const size_t end = std::min(pairs.find_first_of(separators, start), pairs.size());
    const std::string_view pair = pairs.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && isSecretQueryKey(percentDecoded(pair.substr(0, equals)))) {
      out.append(pair.substr(0, equals + 1)) += kMaskedSecret;
    } else {
      out.append(pair);
    }
    if (end < pairs.size()) out += pairs[end];
    start = end + 1;
  }
  return out;
}

// "scheme://user:password@host…" up to its host with the password masked; the empty text without one.
std::string maskedUserPart(std::string_view link, size_t& rest) {
  const size_t scheme = link.find("://");
  if (scheme == std::string_view::npos) return {};
  const size_t begin = scheme + 3;
  const size_t end = std::min(link.find_first_of("/?#", begin), link.size());
  const size_t at = link.substr(begin, end - begin).rfind('@');
  if (at == std::string_view::npos) return {};
  const size_t colon = link.substr(begin, at).find(':');
  if (colon == std::string_view::npos) return {};
  rest = begin + at;
  return std::string(link.substr(0, begin + colon + 1)) + kMaskedSecret;
}

// Every word of the text that holds a "?" or "://" masked as a link, every other word as pairs joined by "&" or
// ";" (an HTML body's "&amp;" among them), wherever it stands.
std::string maskedLinks(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (endsWord(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && !endsWord(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    const bool link = word.find('?') != std::string_view::npos || word.find("://") != std::string_view::npos;
    out += link ? maskedLink(word) : maskedPairs(word, "&;");
    i = end;
  }
  return out;
}

Json masked(const Json& value) {
  if (value.is_string()) return maskedText(value.get<std::string>());
  Json out = value;
  if (value.is_object()) {
    for (auto& [key, item] : out.items()) item = isSecretEntry(key) && !item.is_null() ? Json(kMaskedSecret) : masked(item);
  } else if (value.is_array()) {
    for (auto& item : out) item = masked(item);
  }
  return out;
}

}  // namespace

std::string maskedLink(std::string_view link) {
  size_t start = 0;
  std::string out = maskedUserPart(link, start);
  // The link's query, then a query inside its fragment ("#/login?token=..."), and so on.
  for (size_t at = start;;) {
    const size_t query = link.find('?', at);
    if (query == std::string_view::npos) {
      out.append(link.substr(at));
      return out;
    }
    const size_t fragment = std::min(link.find('#', query), link.size());
    out.append(link.substr(at, query + 1 - at));
    // A further "?" also ends a pair: a link given as a value brings its own query.
    out += maskedPairs(link.substr(query + 1, fragment - query - 1), "&?;");
    if (fragment == link.size()) return out;
    at = fragment;
  }
}

std::string maskedJson(const Json& value) { return masked(value).dump(); }

std::string maskedText(std::string_view text) {
  const size_t first = skipBlanks(text, 0);
  if (first < text.size() && (text[first] == '{' || text[first] == '[')) {
    const Json json = bounded_json::parseOrDiscarded(text);
    if (!json.is_discarded()) return maskedJson(json);
  }
  return maskedAuthorizationValues(maskedLinks(maskedJsonLikeEntries(text)));
}

QStringList maskedArguments(const QStringList& args) {
  QStringList out;
  bool nextIsPassword = false;
  for (const QString& arg : args) {
    const std::string text = arg.toStdString();
    if (nextIsPassword) {
      out << kMaskedSecret;
    } else if (text.rfind(std::string(kPasswordOption) + "=", 0) == 0) {
      out << QString::fromStdString(std::string(kPasswordOption) + "=" + kMaskedSecret);
    } else {
      out << QString::fromStdString(maskedText(text));
    }
    nextIsPassword = text == kPasswordOption;
  }
  return out;
}

}  // namespace utils
