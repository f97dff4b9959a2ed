#pragma once
// The session windows' page until the session screens arrive: it lists the window's peers, one tab each in
// the window's frame, and answers the calls that open, find and list sessions.
#include <QWidget>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/encodable_value.h"

namespace engine {
class Engine;
}

namespace main {

QWidget* sessionPlaceholder(engine::Engine& window, const nlohmann::json& params, const std::string& appType);

// The page's answer to a call from another window.
QCoro::Task<engine::EncodableValue> answerSessionCall(engine::Engine& window, std::string method,
                                                      engine::EncodableValue argument);

}  // namespace main
