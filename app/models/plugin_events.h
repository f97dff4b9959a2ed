#pragma once
// The plug-in events a session's dispatcher passes on; the plug-in manager and its descriptions come with
// the settings' plug-in page, so until then these take the events and do nothing with them.
#include <functional>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace models::plugin_events {

inline void pluginManagerHandleEvent(engine::Engine&, const nlohmann::json&) {}
// onMsgBox is given the message-box map a plug-in asks for.
inline void handlePluginEvent(engine::Engine&, const nlohmann::json&,
                              const std::function<void(const nlohmann::json&)>& onMsgBox) {
  (void)onMsgBox;
}
inline void handleReloading(engine::Engine&, const nlohmann::json&) {}
inline void handleOption(engine::Engine&, const nlohmann::json&) {}

}  // namespace models::plugin_events
