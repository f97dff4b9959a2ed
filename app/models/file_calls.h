#pragma once
// What the file-transfer models share for their core calls: the session id callback, the 32-bit
// arguments of the bridge, and requests sent without waiting.
#include <QUuid>
#include <cstdint>
#include <functional>
#include <string>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace models {

// The session's id; throws when the session is gone.
using SessionIdGetter = std::function<QUuid()>;

// The value as the bridge's 32-bit argument; out of range throws std::out_of_range, never truncates.
int32_t i32Arg(int64_t value, const char* name);

// Runs a core request on by itself; its failure is logged with what it was.
void sendWithoutWaiting(QCoro::Task<> request, std::string what);

// The text of a value: a text as it is, anything else in its JSON form.
std::string eventText(const nlohmann::json& value);
// The key's value as text (see eventText), or none when the event has no such key.
std::optional<std::string> eventField(const nlohmann::json& event, const char* key);
// The key's value parsed as a decimal integer, or none.
std::optional<int64_t> eventInteger(const nlohmann::json& event, const char* key);
// A decimal integer from the whole text (surrounding blanks allowed), or none.
std::optional<int64_t> parseInteger(const std::string& text);
std::optional<double> parseNumber(const std::string& text);

}  // namespace models
