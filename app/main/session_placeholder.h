#pragma once
// The session windows' page until the session screens arrive: it lists the window's peers and answers the
// calls that open, find and list sessions.
#include <QWidget>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace main {

QWidget* sessionPlaceholder(engine::Engine& window, const nlohmann::json& params, const std::string& appType);

}  // namespace main
