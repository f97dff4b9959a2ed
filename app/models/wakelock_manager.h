#pragma once
// The keep-awake lock while outgoing sessions run: on while at least one session's key holds it.
#include <set>
#include <string>

namespace engine {
class Engine;
}

namespace models {

class WakelockManager {
 public:
  // Nothing while "keep-awake-during-outgoing-sessions" is off.
  static void enable(engine::Engine& window, const std::string& key);
  static void disable(engine::Engine& window, const std::string& key);
  static bool isOn(engine::Engine& window);
  static const std::set<std::string>& enabledKeys(engine::Engine& window);
};

}  // namespace models
