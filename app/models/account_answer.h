#pragma once
// What the address-book and group models share about the account server's answers: the JSON decoder of an
// answer body, the owner mark of a cache and the debug log with secrets masked.
#include <cstddef>
#include <optional>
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
// ("HTTP <status>, <reason>: <the body's start>"), or the bound's for a body nested too deep or holding a text
// longer than mostTextBytes.
Json decode(const std::string& body, int statusCode, Shape shape, std::optional<size_t> mostTextBytes = std::nullopt);

// A JSON document held as text inside an answer (the legacy book's "data"); otherwise throws RequestFailed
// ("<name> is not JSON", or the depth's reason).
Json decodeInner(const std::string& text, const std::string& name);

// A page's "total" as an integer; otherwise throws RequestFailed ("total is not an integer").
long long totalOf(const Json& total);

// The reason of a failure as the user may see it: the library's own texts of a JSON value's wrong type or
// range become the plain "The answer holds a value of the wrong kind".
std::string shownReason(const std::exception& error);

// The value of an "error" member as text on one short line: a text itself, a number, truth value or null as
// written, an object or list by the plain reason that it is not a text.
std::string errorText(const Json& value);

// Lower-case hexadecimal SHA-256 of the token: what a cache stores in place of the token.
std::string ownerMark(const std::string& token);

void debugLog(const std::string& line);

}  // namespace account_answer
