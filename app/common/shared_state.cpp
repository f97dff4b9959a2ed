/*
 * Keeps per-peer values in the window's registry and gives them out by tag. An init call has to
 * come before find, which throws for a tag that is not registered, and remove ends the entry.
 * Three access types share this scheme with different tags, while the remote count uses one tag
 * for the whole window. The two functions at the end set up and take down most of a session's
 * values together.
 */
#include "common/shared_state.h"

#include <stdexcept>

#include "engine/engine.h"

namespace shared_state {

namespace {

template <typename T>
void initObservable(engine::Engine& window, const std::string& tag, const T& value, bool keep) {
  auto existing = window.registry().find<engine::Observable<T>>(tag);
  if (!existing) {
    window.registry().put(std::make_shared<engine::Observable<T>>(value), tag);
  } else if (!keep) {
    // The existing object is changed rather than replaced, so references and listeners already
    // attached to it keep working.
    existing->set(value);
  }
}

// The returned reference owns nothing; do not keep it beyond the removal of the entry.
template <typename T>
T& findOrThrow(engine::Engine& window, const std::string& tag) {
  auto found = window.registry().find<T>(tag);
  if (!found) throw std::out_of_range("no shared state registered under " + tag);
  return *found;
}

}  // namespace

template <typename T>
void SessionState<T>::init(engine::Engine& window, const std::string& peerId) const {
  initObservable(window, tag(peerId), kind_.initial, kind_.keepOnInit);
}

template <typename T>
typename SessionState<T>::Value& SessionState<T>::find(engine::Engine& window, const std::string& peerId) const {
  return findOrThrow<Value>(window, tag(peerId));
}

template <typename T>
bool SessionState<T>::isRegistered(engine::Engine& window, const std::string& peerId) const {
  return window.registry().isRegistered<Value>(tag(peerId));
}

template <typename T>
void SessionState<T>::remove(engine::Engine& window, const std::string& peerId) const {
  window.registry().remove<Value>(tag(peerId));
}

// The member functions are defined here and not in the header, so other sources can link against
// just these three types. A state of another type needs its own line.
template class SessionState<std::string>;
template class SessionState<bool>;
template class SessionState<int>;

// The true makes a repeated init keep the current text, while the states below go back to their
// initial value. For the peer id "42" the tag is "privacy_mode_42".
const SessionState<std::string> PrivacyModeState({"privacy_mode_", "", true});
const SessionState<bool> BlockInputState({"block_input_", false});
const SessionState<int> CurrentDisplayState({"current_display_", 0});
const SessionState<bool> KeyboardEnabledState({"keyboard_enabled_", true});
const SessionState<bool> ShowRemoteCursorState({"show_remote_cursor_", false});
const SessionState<bool> ShowRemoteCursorLockState({"show_remote_cursor_lock_", false});
const SessionState<bool> RemoteCursorMovedState({"remote_cursor_moved_", false});
const SessionState<std::string> FingerprintState({"fingerprint_", ""});
const SessionState<int> UnreadChatCountState({"unread_chat_count_", 0});

void PeerBoolOption::init(engine::Engine& window, const std::string& peerId, const std::string& option) {
  // A repeated init sets the option back to false. For "zoom-cursor" and the peer id "42" the tag
  // is "peer_{zoom-cursor}_42".
  initObservable(window, tag(peerId, option), false, false);
}

engine::Observable<bool>& PeerBoolOption::find(engine::Engine& window, const std::string& peerId,
                                               const std::string& option) {
  return findOrThrow<engine::Observable<bool>>(window, tag(peerId, option));
}

void PeerBoolOption::remove(engine::Engine& window, const std::string& peerId, const std::string& option) {
  window.registry().remove<engine::Observable<bool>>(tag(peerId, option));
}

// All three texts must have been set. The comparison is with the marker and not with an empty
// text, because a direct connection is stored as "" and counts as valid.
bool ConnectionType::isValid() const {
  return secure.get() != kInvalidValueStr && direct.get() != kInvalidValueStr &&
         streamType.get() != kInvalidValueStr;
}

void ConnectionTypeState::init(engine::Engine& window, const std::string& peerId) {
  // A second init keeps what the record already holds; to start from the markers again, remove it
  // first.
  if (!window.registry().isRegistered<ConnectionType>(tag(peerId))) {
    window.registry().put(std::make_shared<ConnectionType>(), tag(peerId));
  }
}

ConnectionType& ConnectionTypeState::find(engine::Engine& window, const std::string& peerId) {
  return findOrThrow<ConnectionType>(window, tag(peerId));
}

bool ConnectionTypeState::isRegistered(engine::Engine& window, const std::string& peerId) {
  return window.registry().isRegistered<ConnectionType>(tag(peerId));
}

void ConnectionTypeState::remove(engine::Engine& window, const std::string& peerId) {
  window.registry().remove<ConnectionType>(tag(peerId));
}

// Each call sets the count to 1, also when it is already registered.
void RemoteCountState::init(engine::Engine& window) { initObservable(window, kTag, 1, false); }

engine::Observable<int>& RemoteCountState::find(engine::Engine& window) {
  return findOrThrow<engine::Observable<int>>(window, kTag);
}

// Must run before any find on these states. The connection type and the remote count are not among
// them and need their own init.
void initSharedStates(engine::Engine& window, const std::string& peerId) {
  PrivacyModeState.init(window, peerId);
  BlockInputState.init(window, peerId);
  CurrentDisplayState.init(window, peerId);
  KeyboardEnabledState.init(window, peerId);
  ShowRemoteCursorState.init(window, peerId);
  ShowRemoteCursorLockState.init(window, peerId);
  RemoteCursorMovedState.init(window, peerId);
  FingerprintState.init(window, peerId);
  PeerBoolOption::init(window, peerId, kZoomCursor);
  UnreadChatCountState.init(window, peerId);
}

// Has to match the list in initSharedStates, or an entry would outlive its session. Calls are not
// counted: after two inits for a peer, one removal still takes the states away from everyone in
// the window.
void removeSharedStates(engine::Engine& window, const std::string& peerId) {
  PrivacyModeState.remove(window, peerId);
  BlockInputState.remove(window, peerId);
  CurrentDisplayState.remove(window, peerId);
  ShowRemoteCursorState.remove(window, peerId);
  ShowRemoteCursorLockState.remove(window, peerId);
  KeyboardEnabledState.remove(window, peerId);
  RemoteCursorMovedState.remove(window, peerId);
  FingerprintState.remove(window, peerId);
  PeerBoolOption::remove(window, peerId, kZoomCursor);
  UnreadChatCountState.remove(window, peerId);
}

}  // namespace shared_state
