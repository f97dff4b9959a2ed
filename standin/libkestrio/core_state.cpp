/*
 * Keeps the state that the core's threads share in one process-wide object. Methods that touch the
 * members hold the same mutex for their whole body, except post, which only copies the function
 * pointer under it. The mutex is not recursive, so a method must not call another one while
 * holding it. A frame moves from frames_ to released_ and from there to whoever fills the next
 * one; a sync reply is owned here from hand-out to release.
 */
#include "libkestrio/core_state.h"

#include <algorithm>

namespace kestrio::standin {

CoreState& CoreState::instance() {
  static CoreState* state = new CoreState;  // outlives every core thread
  return *state;
}

void CoreState::setPostFunction(NativePostFn post) {
  std::lock_guard lock(mutex_);
  post_ = post;
}

bool CoreState::post(int64_t port, const nlohmann::json& message, const std::string& resultType) {
  NativePostFn post;
  {
    std::lock_guard lock(mutex_);
    post = post_;
  }
  // From here on the lock is free, so the post function may call back into CoreState without
  // deadlock.
  if (!post) return false;
  // Index 1 is the place of the value in a success message [0, value]. The tree dies when this
  // method returns, so the post function must not keep pointers into it.
  MessageTree tree(message, resultType, 1);
  return post(port, tree.root());
}

void CoreState::record(RecordedCall call) {
  std::lock_guard lock(mutex_);
  if (!recording_) return;
  if (calls_.size() == control::kRecordedCallLimit) calls_.pop_front();
  calls_.push_back(std::move(call));
}

void CoreState::setRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

std::vector<RecordedCall> CoreState::calls() {
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

void CoreState::setScript(Op operation, Reply reply) {
  std::lock_guard lock(mutex_);
  // Replaces what was left of an earlier script. A single reply is never used up, because
  // scriptFor keeps the last one.
  scripts_.insert_or_assign(operation, std::deque<Reply>{std::move(reply)});
}

void CoreState::setScripts(Op operation, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripts_.insert_or_assign(operation, std::deque<Reply>(std::make_move_iterator(replies.begin()),
                                                         std::make_move_iterator(replies.end())));
}

// With replies A and B, successive calls give A, B, B, B. An operation scripted with an empty list
// counts as having no script.
std::optional<Reply> CoreState::scriptFor(Op operation) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(operation);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  Reply next = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return next;
}

bool CoreState::isScripted(Op operation) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(operation);
  return it != scripts_.end() && !it->second.empty();
}

void CoreState::addStream(const std::string& address, int64_t port) {
  std::lock_guard lock(mutex_);
  // One address can hold several ports, and adding the same pair twice makes two entries.
  streams_.emplace(address, port);
}

std::vector<int64_t> CoreState::streamsAt(const std::string& address) {
  std::lock_guard lock(mutex_);
  std::vector<int64_t> ports;
  auto [first, last] = streams_.equal_range(address);
  for (auto it = first; it != last; ++it) ports.push_back(it->second);
  return ports;
}

void CoreState::removeStream(int64_t port) {
  std::lock_guard lock(mutex_);
  std::erase_if(streams_, [port](const auto& entry) { return entry.second == port; });
}

void CoreState::setFrame(const std::string& sessionId, int32_t display, FrameBytes pixels) {
  std::lock_guard lock(mutex_);
  frames_.insert_or_assign({sessionId, display}, std::move(pixels));
}

// The lock covers the lookup, not the use of the pointer: the pixels can go away once the frame is
// replaced or dropped.
const uint8_t* CoreState::frame(const std::string& sessionId, int32_t display) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find({sessionId, display});
  return it == frames_.end() ? nullptr : it->second.data();
}

size_t CoreState::frameSize(const std::string& sessionId, int32_t display) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find({sessionId, display});
  return it == frames_.end() ? 0 : it->second.size();
}

void CoreState::dropFrame(const std::string& sessionId, int32_t display) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find({sessionId, display});
  if (it == frames_.end()) return;
  // Moving hands over the pages without copying pixels, and must come before the erase. An older
  // buffer still waiting for this display is freed.
  released_.insert_or_assign(it->first, std::move(it->second));
  frames_.erase(it);
}

FrameBytes CoreState::takeReleasedBuffer(const std::string& sessionId, int32_t display) {
  std::lock_guard lock(mutex_);
  auto it = released_.find({sessionId, display});
  if (it == released_.end()) return {};
  FrameBytes buffer = std::move(it->second);
  released_.erase(it);
  return buffer;
}

void CoreState::dropFrames(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  const auto ofSession = [&](const auto& entry) { return entry.first.first == sessionId; };
  std::erase_if(frames_, ofSession);
  std::erase_if(released_, ofSession);
}

WireSyncReturn CoreState::handOutSyncReply(std::unique_ptr<MessageTree> reply) {
  std::lock_guard lock(mutex_);
  // Read before the move in the next line, which leaves reply null.
  NativeMessage* root = reply->root();
  syncReplies_.emplace(root, std::move(reply));
  return root;
}

void CoreState::releaseSyncReply(WireSyncReturn reply) {
  std::lock_guard lock(mutex_);
  // Erasing the entry destroys the whole tree. A pointer not in the map, such as one released
  // twice, is only counted and never freed.
  if (syncReplies_.erase(reply) == 0) ++foreignReleases_;
}

size_t CoreState::liveSyncReplies() {
  std::lock_guard lock(mutex_);
  return syncReplies_.size();
}

size_t CoreState::foreignReleases() {
  std::lock_guard lock(mutex_);
  return foreignReleases_;
}

// The post function and the sync replies stay: a caller may still hold a reply, and its later
// release has to find the entry.
void CoreState::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  recording_ = true;
  scripts_.clear();
  streams_.clear();
  frames_.clear();
  released_.clear();
  foreignReleases_ = 0;
}

}  // namespace kestrio::standin
