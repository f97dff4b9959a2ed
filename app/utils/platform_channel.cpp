/*
 * Wraps the launcher's host channel in awaitable calls, one channel object per window. Each call
 * sends a method name, with a map of named arguments where it needs them, and waits for the reply;
 * bumpMouse alone looks at what came back.
 */
#include "utils/platform_channel.h"

#include "engine/engine.h"

namespace utils {

KestrioPlatformChannel::KestrioPlatformChannel(engine::Engine& window) : channel_(window.appMessenger(), kHostChannel) {}

KestrioPlatformChannel& platformChannel(engine::Engine& window) { return window.global<KestrioPlatformChannel>(); }

QCoro::Task<> KestrioPlatformChannel::changeSystemWindowTheme(consts::SystemWindowTheme theme) {
  engine::EncodableValue arguments = engine::makeMap({{"themeName", consts::systemWindowThemeName(theme)}});
  std::string method = "setWindowTheme";
  co_await channel_.call(method, arguments);
}

QCoro::Task<bool> KestrioPlatformChannel::bumpMouse(int64_t dx, int64_t dy) {
  engine::EncodableValue arguments =
      engine::makeMap({{"dx", engine::EncodableValue::integer(dx)}, {"dy", engine::EncodableValue::integer(dy)}});
  std::string method = "bumpMouse";
  engine::MethodReply reply = co_await channel_.call(method, arguments);
  // The value may not be a bool at all, so its presence is tested before it is read.
  auto answer = reply.value.asBool();
  co_return reply.ok() && answer && *answer;
}

QCoro::Task<> KestrioPlatformChannel::terminate() {
  std::string method = "terminate";
  co_await channel_.call(method);
}

}  // namespace utils
