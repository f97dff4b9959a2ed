#pragma once
// What the address-book and group models share about the account server's answers: the JSON decoder of an
// answer body, the owner mark of a cache and the debug log with secrets masked.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace account_answer {

using Json = nlohmann::ordered_json;

// A failed request: what() is the text the user may see (translated by the caller).
class RequestFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Shape { object, list };

// The body as a JSON value of that shape; otherwise throws RequestFailed with the server's error text
// ("HTTP <status>, <reason>: <the body's start>").
Json decode(const std::string& body, int statusCode, Shape shape);

// The value of an "error" member as text on one short line.
std::string errorText(const Json& value);

// Lower-case hexadecimal SHA-256 of the token: what a cache stores in place of the token.
std::string ownerMark(const std::string& token);

void debugLog(const std::string& line);

}  // namespace account_answer
