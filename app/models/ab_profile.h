#pragma once
// A book's profile as the profile list gives it, its share rules and the kinds of forced pull.
#include <string>

#include "models/base_ab.h"

namespace engine {
class Engine;
}

namespace models {

struct AbProfile {
  std::string guid;
  std::string name;
  std::string owner;
  AbJson info;  // null, or an object that may carry the shared book's default "password"
  int rule = 0;
  // A value of the wrong type throws.
  static AbProfile fromJson(const AbJson& json);
};

namespace ShareRule {
inline constexpr int read = 1;
inline constexpr int readWrite = 2;
inline constexpr int fullControl = 3;
// The translated text of the rule; another number as decimal text.
std::string desc(engine::Engine& window, int rule);
}  // namespace ShareRule

enum class ForcePullAb { listAndCurrent, current };
// "ForcePullAb.listAndCurrent", "ForcePullAb.current".
std::string forcePullText(ForcePullAb force);

}  // namespace models
