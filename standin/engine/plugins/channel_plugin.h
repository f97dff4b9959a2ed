#pragma once
// A plug-in that answers the method calls of one channel on its registrar's messenger.
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace engine {

class ChannelPlugin : public Plugin {
 public:
  ChannelPlugin(PluginRegistrar& registrar, const char* channel) : registrar_(registrar), channel_(registrar.messenger(), channel) {
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) { handle(call, result); });
  }
  ~ChannelPlugin() override { channel_.setMethodCallHandler(nullptr); }

 protected:
  virtual void handle(const MethodCall& call, const MethodResult& result) = 0;
  PluginRegistrar& registrar() { return registrar_; }
  const MethodChannel& channel() const { return channel_; }

 private:
  PluginRegistrar& registrar_;
  MethodChannel channel_;
};

// Registers a plug-in of type P under its name.
template <typename P>
void registerPlugin(PluginRegistrar& registrar) {
  registrar.addPlugin(std::make_unique<P>(registrar));
}

}  // namespace engine
