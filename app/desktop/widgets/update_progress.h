#pragma once
// The in-app update. Until the update download lands, asking for it does nothing.
#include <string>

namespace engine {
class Engine;
}

namespace update_progress {

void handleUpdate(engine::Engine& window, const std::string& updateUrl);

}  // namespace update_progress
