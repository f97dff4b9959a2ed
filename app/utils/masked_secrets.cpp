#include "utils/masked_secrets.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "utils/ascii_case.h"

namespace utils {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPasswordOption = "--password";

// Entries of JSON objects and JSON-like text: passwords, connection and account tokens, the account server's
// second-step secret and codes, authorisation values and password hashes.
bool isSecretEntry(std::string_view key) {
  static const std::array<std::string_view, 9> secrets = {"password", "conntoken", "access_token", "token", "secret",
                                                          "authorization", "hash", "verificationcode", "tfacode"};
  const std::string name = asciiLower(key);
  return std::find(secrets.begin(), secrets.end(), name) != secrets.end();
}

bool endsCredential(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == ','; }

// "Bearer <token>" anywhere in a text keeps "Bearer " and masks the token.
std::string maskedBearerTokens(std::string_view text) {
  constexpr std::string_view kScheme = "bearer ";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (i + kScheme.size() <= text.size() && asciiLower(text.substr(i, kScheme.size())) == kScheme) {
      out.append(text.substr(i, kScheme.size()));
      i += kScheme.size();
      const size_t start = i;
      while (i < text.size() && !endsCredential(text[i])) ++i;
      if (i > start) out += kMaskedSecret;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Query keys of links, once decoded; "key" is the peer's key that a link appends to the id.
bool isSecretQueryKey(std::string_view key) { return isSecretEntry(key) || asciiLower(key) == "key"; }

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

// Every word of the text that holds a "?" masked as a link, wherever it stands.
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
    out += maskedLink(text.substr(i, end - i));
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
  std::string out;
  // The link's query, then a query inside its fragment ("#/login?token=..."), and so on.
  for (size_t at = 0;;) {
    const size_t query = link.find('?', at);
    if (query == std::string_view::npos) {
      out.append(link.substr(at));
      return out;
    }
    const size_t fragment = std::min(link.find('#', query), link.size());
    out.append(link.substr(at, query + 1 - at));
    for (size_t start = query + 1; start <= fragment;) {
      // A further "?" also ends a pair: a link given as a value brings its own query.
      const size_t end = std::min(link.find_first_of("&?", start), fragment);
      const std::string_view pair = link.substr(start, end - start);
      const size_t equals = pair.find('=');
      if (equals != std::string_view::npos && isSecretQueryKey(percentDecoded(pair.substr(0, equals)))) {
        out.append(pair.substr(0, equals + 1)) += kMaskedSecret;
      } else {
        out.append(pair);
      }
      if (end < fragment) out += link[end];
      start = end + 1;
    }
    if (fragment == link.size()) return out;
    at = fragment;
  }
}

std::string maskedJson(const Json& value) { return masked(value).dump(); }

std::string maskedText(std::string_view text) {
  const size_t first = skipBlanks(text, 0);
  if (first < text.size() && (text[first] == '{' || text[first] == '[')) {
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_discarded()) return maskedJson(json);
  }
  return maskedBearerTokens(maskedLinks(maskedJsonLikeEntries(text)));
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
