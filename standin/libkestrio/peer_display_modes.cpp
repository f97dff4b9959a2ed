/*
 * Keeps one optional set of display modes behind a mutex and works it into the events a session
 * receives. The describing and observing functions each take a copy of the set, so they build
 * their JSON without holding the lock. While no set is stored, both leave everything as it is. A
 * size change is answered with a "switch_display" event queued on the core thread.
 */
#include "libkestrio/peer_display_modes.h"

#include <mutex>
#include <string>

#include "libkestrio/core_worker.h"
#include "libkestrio/simulated_peer.h"

namespace kestrio::standin {

namespace {

std::mutex& modesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold modesMutex() for as long as they use the reference.
std::optional<PeerDisplayModes>& currentModes() {
  static std::optional<PeerDisplayModes> modes;
  return modes;
}

std::optional<PeerDisplayModes> modes() {
  std::lock_guard lock(modesMutex());
  return currentModes();
}

std::string resolutionsText(const PeerDisplayModes& modes) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [width, height] : modes.supported) list.push_back({{"width", width}, {"height", height}});
  return list.dump();
}

}  // namespace

void describeDisplayModes(nlohmann::json& peerInfo) {
  const std::optional<PeerDisplayModes> set = modes();
  if (!set || peerInfo.value("name", "") != "peer_info") return;
  // The event carries its display list as JSON text inside a string, so it is parsed, changed and
  // dumped back; a missing list counts as empty.
  nlohmann::json displays = nlohmann::json::parse(peerInfo.value("displays", "[]"));
  for (nlohmann::json& display : displays) {
    display["original_width"] = set->originalWidth;
    display["original_height"] = set->originalHeight;
    if (set->scaledWidth > 0) display["scaled_width"] = set->scaledWidth;
  }
  peerInfo["displays"] = displays.dump();
  peerInfo["resolutions"] = resolutionsText(*set);
}

void observeDisplayModes(Op operation, const RecordedCall& call) {
  // The arguments read below are session id, display index, width and height; a shorter call is
  // dropped before they are indexed.
  if (operation != Op::session_change_resolution || call.args.size() < 4) return;
  const std::optional<PeerDisplayModes> set = modes();
  const std::optional<PeerSettings> peer = simulatedPeerSettings();
  if (!set || !set->applies || !peer) return;
  const std::string sessionId = call.args[0].value.get<std::string>();
  const int display = call.args[1].value.get<int>();
  // Displays stand side by side, each as wide as the peer's setting: with width 1920, display 2
  // gets x 3840.
  const nlohmann::json notice = {{"name", "switch_display"},
                                 {"display", std::to_string(display)},
                                 {"x", std::to_string(display * peer->width)},
                                 {"y", "0"},
                                 {"width", std::to_string(call.args[2].value.get<int>())},
                                 {"height", std::to_string(call.args[3].value.get<int>())},
                                 {"cursor_embedded", "0"},
                                 {"original_width", std::to_string(set->originalWidth)},
                                 {"original_height", std::to_string(set->originalHeight)},
                                 {"resolutions", resolutionsText(*set)}};
  // After the call's own reply.
  runOnCoreThread([sessionId, notice] { control::pushSessionItem(sessionId, SessionEvent{notice.dump()}); });
}

void forgetDisplayModes() {
  std::lock_guard lock(modesMutex());
  currentModes().reset();
}

namespace control {

void setPeerDisplayModes(PeerDisplayModes modes) {
  std::lock_guard lock(modesMutex());
  currentModes() = std::move(modes);
}

}  // namespace control

}  // namespace kestrio::standin
