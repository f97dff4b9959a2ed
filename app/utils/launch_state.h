#pragma once
// What the launch arguments made of this window; one copy per window engine.
#include <QStringList>
#include <optional>

#include "consts/consts.h"

namespace engine {
class Engine;
}

namespace utils {

struct LaunchState {
  QStringList kBootArgs;
  std::optional<int64_t> currentWindowId;
  std::optional<consts::WindowType> currentWindowType;
  std::optional<consts::DesktopType> currentDesktopType;
  bool cmWindowPrepared = false;
};

LaunchState& launchState(engine::Engine& window);

}  // namespace utils
