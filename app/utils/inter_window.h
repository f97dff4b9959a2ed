#pragma once
// Calls between windows: a call names the target window id, a method and one argument and answers the
// target's reply; each window installs one handler, which also learns the caller's window id.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

class QObject;

namespace engine {
class Engine;
}

namespace utils {

// The answer of the target's handler; none when the target does not exist, has no handler or fails.
QCoro::Task<engine::EncodableValue> invokeWindow(engine::Engine& window, int64_t targetWindowId, std::string method,
                                                 engine::EncodableValue argument);

using InterWindowHandler = std::function<QCoro::Task<engine::EncodableValue>(
    std::string method, engine::EncodableValue argument, int64_t fromWindowId)>;
// The window's one handler; a later one replaces it. It is called only while its owner lives, and the
// owner's end takes it off the window (unless a later handler replaced it): a call then answers none.
void setInterWindowHandler(engine::Engine& window, const QObject* owner, InterWindowHandler handler);

// A JSON object as a map argument, keys in their order.
engine::EncodableValue toArgument(const nlohmann::ordered_json& value);
// A map, list or scalar argument as JSON, keys in their order.
nlohmann::ordered_json fromArgument(const engine::EncodableValue& value);

}  // namespace utils
