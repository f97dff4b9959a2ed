#pragma once
// Small observable facts about one session, registered in the window's registry under a tag made of a
// fixed prefix and the peer id, so that every part of the window that knows the peer id can reach them.
#include <memory>
#include <string>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace shared_state {

constexpr const char* kInvalidValueStr = "InvalidValueStr";

// One session state: a registered observable of T under Prefix + peer id, reset to Reset by init.
// KeepOnInit leaves an existing value as it is.
template <typename T>
struct StateKind {
  const char* prefix;
  T initial;
  bool keepOnInit = false;
};

template <typename T>
class SessionState {
 public:
  using Value = engine::Observable<T>;
  explicit constexpr SessionState(StateKind<T> kind) : kind_(kind) {}

  std::string tag(const std::string& peerId) const { return kind_.prefix + peerId; }
  void init(engine::Engine& window, const std::string& peerId) const;
  // Throws std::out_of_range when the peer's state is not registered.
  Value& find(engine::Engine& window, const std::string& peerId) const;
  bool isRegistered(engine::Engine& window, const std::string& peerId) const;
  void remove(engine::Engine& window, const std::string& peerId) const;

 private:
  StateKind<T> kind_;
};


extern const SessionState<std::string> PrivacyModeState;
extern const SessionState<bool> BlockInputState;
extern const SessionState<int> CurrentDisplayState;
extern const SessionState<bool> KeyboardEnabledState;
extern const SessionState<bool> ShowRemoteCursorState;
extern const SessionState<bool> ShowRemoteCursorLockState;
extern const SessionState<bool> RemoteCursorMovedState;
extern const SessionState<std::string> FingerprintState;
extern const SessionState<int> UnreadChatCountState;

// A peer's bool option; the only one in use is "zoom-cursor".
class PeerBoolOption {
 public:
  static std::string tag(const std::string& peerId, const std::string& option) {
    return "peer_{" + option + "}_" + peerId;
  }
  static void init(engine::Engine& window, const std::string& peerId, const std::string& option);
  static engine::Observable<bool>& find(engine::Engine& window, const std::string& peerId, const std::string& option);
  static void remove(engine::Engine& window, const std::string& peerId, const std::string& option);
};

// How a session is connected; each text starts as the invalid marker.
struct ConnectionType {
  engine::Observable<std::string> secure{kInvalidValueStr};
  engine::Observable<std::string> direct{kInvalidValueStr};
  engine::Observable<std::string> streamType{kInvalidValueStr};

  void setSecure(bool value) { secure.set(value ? "secure" : "insecure"); }
  void setDirect(bool value) { direct.set(value ? "" : "_relay"); }
  void setStreamType(const std::string& value) { streamType.set(value); }
  bool isValid() const;
};

struct ConnectionTypeState {
  static std::string tag(const std::string& peerId) { return "connection_type_" + peerId; }
  // Registers a new record unless one is registered.
  static void init(engine::Engine& window, const std::string& peerId);
  static ConnectionType& find(engine::Engine& window, const std::string& peerId);
  static bool isRegistered(engine::Engine& window, const std::string& peerId);
  static void remove(engine::Engine& window, const std::string& peerId);
};

// The number of remote tabs of the window.
struct RemoteCountState {
  static constexpr const char* kTag = "remote_count_";
  static void init(engine::Engine& window);
  static engine::Observable<int>& find(engine::Engine& window);
};

constexpr const char* kZoomCursor = "zoom-cursor";

void initSharedStates(engine::Engine& window, const std::string& peerId);
void removeSharedStates(engine::Engine& window, const std::string& peerId);

}  // namespace shared_state
