#pragma once
// KestrioPlatformChannel: the window's side of the host channel "kestrio/host" to the launcher.
#include <qcoro/qcorotask.h>

#include "consts/consts.h"
#include "engine/method_channel.h"

namespace engine {
class Engine;
}

namespace utils {

inline constexpr const char* kHostChannel = "kestrio/host";

class KestrioPlatformChannel {
 public:
  explicit KestrioPlatformChannel(engine::Engine& window);
  QCoro::Task<> changeSystemWindowTheme(consts::SystemWindowTheme theme);
  // False when the launcher answers anything but true.
  QCoro::Task<bool> bumpMouse(int64_t dx, int64_t dy);
  QCoro::Task<> terminate();

 private:
  engine::MethodChannel channel_;
};

// The window's one instance.
KestrioPlatformChannel& platformChannel(engine::Engine& window);

}  // namespace utils
