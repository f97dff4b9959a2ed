#pragma once
// Opens a link in the system's browser through the window's URL launcher.
#include <string>

namespace engine {
class Engine;
}

namespace common {

// Only a link that parses as an http:// or https:// URL with a host is opened; answers whether it was handed on.
bool launchWebLink(engine::Engine& window, const std::string& link);

}  // namespace common
