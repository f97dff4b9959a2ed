/*
 * Counts the sessions that want the machine awake by keeping their keys in a per-window set, and
 * messages the wake-lock plug-in only when the first key arrives or the last one leaves.
 */
#include "models/wakelock_manager.h"

#include "common/common.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"

namespace models {

namespace {

struct WakelockState {
  std::set<std::string> enabledKeys;
  bool enabled = false;
};

void toggleLock(engine::Engine& window, bool enable) {
  engine::MethodChannel lock(window.appMessenger(), engine::channels::kWakeLock);
  lock.invokeMethod("toggle", engine::makeMap({{"enable", enable}}));
}

}  // namespace

// The key goes in before the early return, so a second session is remembered although the lock is
// already on.
void WakelockManager::enable(engine::Engine& window, const std::string& key) {
  if (!common::mainGetLocalBoolOptionSync(window, "keep-awake-during-outgoing-sessions")) return;
  WakelockState& state = window.global<WakelockState>();
  state.enabledKeys.insert(key);
  if (state.enabled) return;
  toggleLock(window, true);
  state.enabled = true;
}

// The option is not asked here, so a lock taken before it was switched off still gets released.
void WakelockManager::disable(engine::Engine& window, const std::string& key) {
  WakelockState& state = window.global<WakelockState>();
  state.enabledKeys.erase(key);
  if (!state.enabledKeys.empty() || !state.enabled) return;
  toggleLock(window, false);
  state.enabled = false;
}

bool WakelockManager::isOn(engine::Engine& window) { return window.global<WakelockState>().enabled; }

const std::set<std::string>& WakelockManager::enabledKeys(engine::Engine& window) {
  return window.global<WakelockState>().enabledKeys;
}

}  // namespace models
