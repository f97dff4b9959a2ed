#pragma once
// The window's global event handlers: theme and language outside the main window, native UI everywhere.
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace main {
void registerEventHandlers(engine::Engine& window);

QCoro::Task<> onThemeEvent(engine::Engine& window, nlohmann::json event);
QCoro::Task<> onLanguageEvent(engine::Engine& window, nlohmann::json event);
QCoro::Task<> onNativeUiEvent(engine::Engine& window, nlohmann::json event);
}  // namespace main
