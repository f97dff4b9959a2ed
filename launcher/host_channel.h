#pragma once
// The host channel "kestrio/host": the launcher's side of the window theme, termination, microphone,
// cursor bump and relative mouse mode.
#include <QPointer>
#include <memory>

#include "appkit/window.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace launcher {

inline constexpr const char* kHostChannelName = "kestrio/host";
inline constexpr const char* kHostRegistrarName = "KestrioPlugin";

class HostChannelHandler {
 public:
  HostChannelHandler(engine::PluginRegistrar& registrar, appkit::Window* window);
  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

 private:
  void setWindowTheme(const engine::EncodableValue& arguments, const engine::MethodResult& result);
  void bumpMouse(const engine::EncodableValue& arguments, const engine::MethodResult& result);

  engine::PluginRegistrar& registrar_;
  QPointer<appkit::Window> window_;
  std::shared_ptr<const engine::MethodChannel> channel_;

  friend void installHostChannel(engine::PluginRegistrar& registrar, appkit::Window* window);
};

// Creates the channel on the registrar's messenger and answers its calls; the window is the sender of termination.
void installHostChannel(engine::PluginRegistrar& registrar, appkit::Window* window);

}  // namespace launcher
