#pragma once
// The one masking of secrets in logs and on screen: links, launch arguments, inter-window call arguments and
// the account server's requests and answers are parsed, never matched with patterns, and every password,
// connection or access token, peer key, second-step secret or code, authorisation value and password hash in
// them shows as "***".
#include <QStringList>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace utils {

inline constexpr const char* kMaskedSecret = "***";

// A link with the password of its user part and the values of its secret query keys masked; keys are
// percent-decoded and compared without ASCII case, a list's "[]" left out. Pairs end at "&", ";" or a further
// "?"; a query inside the fragment is masked too.
std::string maskedLink(std::string_view link);
// The JSON with every secret entry that is set masked, at any depth; texts inside are masked as text.
std::string maskedJson(const nlohmann::ordered_json& value);
// A text as it may be logged: whole JSON by key; otherwise its JSON-like secret entries (also unclosed ones),
// every link in it (each word with a "?" or "://"), the secret pairs of every other word ("token=…"); in both,
// the token behind every "Bearer" and the value behind every "Authorization:".
std::string maskedText(std::string_view text);
// Launch arguments: the value of "--password" (also "--password=value"), and each argument as text.
QStringList maskedArguments(const QStringList& args);

}  // namespace utils
