/*
 * Tracks sessions as calls are observed and answers session option operations from the option
 * stores of the session's peer. An observed add fills the map and a close only marks the entry.
 * The option answers then turn a session id into its peer id and read or write under that peer, so
 * sessions with the same peer share their options. An add must therefore come before the option
 * calls; only the styles also work for an unknown session, from a map of their own.
 */
#include "libkestrio/session_registry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "common/option_key_tables.h"
#include "libkestrio/default_answers.h"
#include "libkestrio/option_store.h"

namespace kestrio::standin {

namespace {

using Args = std::vector<RecordedArg>;

struct Registry {
  // Guards both maps. It is not recursive, so code that holds it must not call peerOf, sessionInfo
  // or openSessionCount.
  std::mutex mutex;
  // Keyed by session id. Closed sessions stay here with open set to false until forgetSessions.
  std::map<std::string, SessionInfo> sessions;
  // Styles of sessions that were never added (tests that drive a view alone), by style and session id.
  std::map<std::string, std::string> looseStyles;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string text(const Args& args, size_t index) {
  if (index >= args.size()) return {};
  const nlohmann::json& value = args[index].value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A missing or non-boolean argument counts as false, so a call with fewer arguments still gets a
// kind.
bool flag(const RecordedCall& call, size_t index) {
  return index < call.args.size() && call.args[index].value.is_boolean() && call.args[index].value.get<bool>();
}

SessionKind kindOf(const RecordedCall& call) {
  // session_add_sync(sessionId, id, isFileTransfer, isViewCamera, isPortForward, isRdp, isTerminal, ...)
  if (flag(call, 2)) return SessionKind::FileTransfer;
  if (flag(call, 3)) return SessionKind::ViewCamera;
  // Tested before the port forward flag although its argument comes later: a call with both flags
  // set counts as Rdp.
  if (flag(call, 5)) return SessionKind::Rdp;
  if (flag(call, 4)) return SessionKind::PortForward;
  if (flag(call, 6)) return SessionKind::Terminal;
  return SessionKind::Default;
}

// Returns a copy and releases the lock on return, so the option stores are used without it and
// styleAnswer can take it again. Closed sessions are found too.
std::optional<std::string> peerOf(const std::string& sessionId) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().sessions.find(sessionId);
  if (it == registry().sessions.end()) return std::nullopt;
  return it->second.peerId;
}

// A toggle stored "Y" or "N"; unset, it follows the user default of the same key.
bool toggleValue(const std::string& peer, const std::string& key) {
  const std::string stored = readOption(OptionStore::Peer, key, peer);
  if (stored == "Y") return true;
  if (stored == "N") return false;
  return userDefaultOption(key) == "Y";
}

// The whole text must be a number: "80" gives 80, while "80%" stops after two of three characters
// and gives none. For empty or out-of-range text std::stoi throws, which also gives none.
std::optional<int> number(const std::string& value) {
  try {
    size_t used = 0;
    const int parsed = std::stoi(value, &used);
    if (used == value.size()) return parsed;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A peer option that falls back to the user default of its key.
std::string peerOrDefault(const std::string& peer, const std::string& key) {
  // An empty stored value counts as unset here, unlike in sessionOption, which returns it as it
  // is.
  const std::string stored = readOption(OptionStore::Peer, key, peer);
  return stored.empty() ? userDefaultOption(key) : stored;
}

// A session option as a live core answers it: what was stored, the empty text included; unset, a display option
// follows its user default and any other key is absent.
nlohmann::json sessionOption(const std::string& peer, const std::string& key) {
  if (std::optional<std::string> stored = findPeerOption(key, peer)) return *stored;
  if (std::ranges::find(libkestrio::common::kDisplayOptionKeys, key) != libkestrio::common::kDisplayOptionKeys.end()) {
    return userDefaultOption(key);
  }
  return nlohmann::json();
}

// A session's view and scroll styles: a live core starts a peer's first session in the user's defaults. A
// session never added (a test driving a view alone) starts fitted and scrolling by itself.
std::optional<nlohmann::json> styleAnswer(Op operation, const Args& args) {
  // Four operations share this path: one flag picks the key, the other tells a write from a read.
  const bool view = operation == Op::session_get_view_style || operation == Op::session_set_view_style;
  const std::string key = view ? "view_style" : "scroll_style";
  const bool write = operation == Op::session_set_view_style || operation == Op::session_set_scroll_style;
  const std::string sessionId = text(args, 0);
  if (std::optional<std::string> peer = peerOf(sessionId)) {
    if (write) {
      writeOption(OptionStore::Peer, key, text(args, 1), *peer);
      return nlohmann::json();
    }
    return peerOrDefault(*peer, key);
  }
  // Taken only now, after peerOf has released the same mutex; locking it before that call would
  // lock it twice on one thread.
  std::lock_guard lock(registry().mutex);
  // The style is part of the key, so "view_style/s1" and "scroll_style/s1" are kept apart in one
  // map.
  const std::string looseKey = key + "/" + sessionId;
  if (write) {
    registry().looseStyles[looseKey] = text(args, 1);
    return nlohmann::json();
  }
  auto it = registry().looseStyles.find(looseKey);
  // The starting style is returned without being stored, so reading leaves the map unchanged.
  return it == registry().looseStyles.end() ? (view ? "adaptive" : "scrollauto") : it->second;
}

}  // namespace

void observeSessionRegistry(Op operation, const RecordedCall& call) {
  const std::string sessionId = text(call.args, 0);
  // Without a session id in the first argument there is nothing to register or close.
  if (sessionId.empty()) return;
  std::lock_guard lock(registry().mutex);
  if (operation == Op::session_add_sync && call.args.size() >= 2) {
    // Adding an id again replaces its entry, with the new peer and kind and open set to true
    // again.
    registry().sessions[sessionId] = SessionInfo{text(call.args, 1), kindOf(call)};
  } else if (operation == Op::session_close) {
    // The entry is marked and not erased: it leaves the open count, but its peer's options can
    // still be read and written through this id.
    if (auto it = registry().sessions.find(sessionId); it != registry().sessions.end()) it->second.open = false;
  }
}

size_t openSessionCount(const std::string& peerId, SessionKind kind) {
  std::lock_guard lock(registry().mutex);
  const auto& sessions = registry().sessions;
  return static_cast<size_t>(std::count_if(sessions.begin(), sessions.end(), [&](const auto& entry) {
    return entry.second.open && entry.second.peerId == peerId && entry.second.kind == kind;
  }));
}

// Returns a copy, so the caller needs no lock and doesn't see later changes. A closed session is
// returned with open set to false.
std::optional<SessionInfo> sessionInfo(const std::string& sessionId) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().sessions.find(sessionId);
  if (it == registry().sessions.end()) return std::nullopt;
  return it->second;
}

bool showsPictures(SessionKind kind) { return kind == SessionKind::Default || kind == SessionKind::ViewCamera; }

std::optional<nlohmann::json> sessionOptionAnswer(Op operation, const Args& args) {
  switch (operation) {
    // Handled before the peer lookup, because a session that was never added still gets a style
    // answer.
    case Op::session_get_view_style:
    case Op::session_set_view_style:
    case Op::session_get_scroll_style:
    case Op::session_set_scroll_style: return styleAnswer(operation, args);
    default: break;
  }
  const std::optional<std::string> peer = peerOf(text(args, 0));
  if (!peer) return std::nullopt;  // no such session: the neutral answer
  switch (operation) {
    case Op::session_get_option: return sessionOption(*peer, text(args, 1));
    // Reads the peer's store alone, with no fallback to the user default.
    case Op::session_get_peer_option: return readOption(OptionStore::Peer, text(args, 1), *peer);
    case Op::session_peer_option:
      writeOption(OptionStore::Peer, text(args, 1), text(args, 2), *peer);
      // A write answers JSON null, which tells the caller that it was handled; std::nullopt would
      // mean the opposite.
      return nlohmann::json();
    case Op::session_toggle_option: {
      const std::string key = text(args, 1);
      // Flips the effective value, not just the stored one: with nothing stored and a user default
      // of "Y", the first toggle writes "N". From then on the stored value hides the default.
      writeOption(OptionStore::Peer, key, toggleValue(*peer, key) ? "N" : "Y", *peer);
      return nlohmann::json();
    }
    case Op::session_get_toggle_option:
    case Op::session_get_toggle_option_sync: return toggleValue(*peer, text(args, 1));
    case Op::session_get_ui_option: return readOption(OptionStore::PeerUi, text(args, 1), *peer);
    case Op::session_set_ui_option:
      writeOption(OptionStore::PeerUi, text(args, 1), text(args, 2), *peer);
      return nlohmann::json();
    case Op::session_get_image_quality: return peerOrDefault(*peer, "image_quality");
    case Op::session_set_image_quality:
      writeOption(OptionStore::Peer, "image_quality", text(args, 1), *peer);
      return nlohmann::json();
    case Op::session_get_custom_image_quality: {
      const std::optional<int> value = number(peerOrDefault(*peer, "custom_image_quality"));
      // The value is wrapped in a one-element array, so 80 is answered as [80]; the other numeric
      // options answer a bare number. Text that is no number gives null.
      return value ? nlohmann::json::array({*value}) : nlohmann::json();
    }
    case Op::session_set_custom_image_quality:
      // An integer 80 is stored as the text "80", which number() reads back. Unlike text(), at()
      // throws when the argument is missing.
      writeOption(OptionStore::Peer, "custom_image_quality", args.at(1).value.dump(), *peer);
      return nlohmann::json();
    case Op::session_set_custom_fps:
      writeOption(OptionStore::Peer, "custom-fps", args.at(1).value.dump(), *peer);
      return nlohmann::json();
    // Choices of the toolbar's menus, kept for the peer as a live core keeps them.
    case Op::session_get_keyboard_mode: {
      const std::string mode = peerOrDefault(*peer, "keyboard_mode");
      // With neither a stored mode nor a user default the answer is null, not an empty text.
      return mode.empty() ? nlohmann::json() : nlohmann::json(mode);
    }
    case Op::session_set_keyboard_mode:
      writeOption(OptionStore::Peer, "keyboard_mode", text(args, 1), *peer);
      return nlohmann::json();
    // Only the peer's own value counts here; the user default is not consulted.
    case Op::session_get_reverse_mouse_wheel_sync: return readOption(OptionStore::Peer, "reverse_mouse_wheel", *peer);
    case Op::session_set_reverse_mouse_wheel:
      writeOption(OptionStore::Peer, "reverse_mouse_wheel", text(args, 1), *peer);
      return nlohmann::json();
    case Op::session_get_displays_as_individual_windows:
      return peerOrDefault(*peer, "displays_as_individual_windows");
    case Op::session_set_displays_as_individual_windows:
      writeOption(OptionStore::Peer, "displays_as_individual_windows", text(args, 1), *peer);
      return nlohmann::json();
    case Op::session_get_use_all_my_displays_for_the_remote_session:
      return peerOrDefault(*peer, "use_all_my_displays_for_the_remote_session");
    case Op::session_set_use_all_my_displays_for_the_remote_session:
      writeOption(OptionStore::Peer, "use_all_my_displays_for_the_remote_session", text(args, 1), *peer);
      return nlohmann::json();
    case Op::session_get_trackpad_speed: {
      const std::optional<int> value = number(peerOrDefault(*peer, "trackpad-speed"));
      // A stored or default value that is not wholly an integer is answered as null.
      return value ? nlohmann::json(*value) : nlohmann::json();
    }
    case Op::session_set_trackpad_speed:
      writeOption(OptionStore::Peer, "trackpad-speed", args.at(1).value.dump(), *peer);
      return nlohmann::json();
    // The codecs this machine offers without hardware encoders.
    case Op::session_alternative_codecs: return R"({"vp8":true,"av1":true,"h264":false,"h265":false})";
    case Op::session_get_edge_scroll_edge_thickness: {
      const std::optional<int> value = number(peerOrDefault(*peer, "edge-scroll-edge-thickness"));
      return value ? nlohmann::json(*value) : nlohmann::json();
    }
    case Op::session_set_edge_scroll_edge_thickness:
      writeOption(OptionStore::Peer, "edge-scroll-edge-thickness", args.at(1).value.dump(), *peer);
      return nlohmann::json();
    default: return std::nullopt;
  }
}

void forgetSessions() {
  std::lock_guard lock(registry().mutex);
  // Both maps are cleared under one lock, so no other thread sees one emptied and the other not.
  // The peers' stored options are not touched here.
  registry().sessions.clear();
  registry().looseStyles.clear();
}

}  // namespace kestrio::standin
