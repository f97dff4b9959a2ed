#pragma once
// Shows which address books hold a peer: the book names as given, and "OK".
#include <string>

namespace engine {
class Engine;
}

namespace dialog {

void existInDialog(engine::Engine& window, const std::string& books);

}  // namespace dialog
