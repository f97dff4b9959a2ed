#pragma once
// Everything the stand-in core keeps between calls, behind one lock: the UI's post function, the
// recorded calls, the scripts, the open streams, the frames and the sync replies handed out.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libkestrio/frame_bytes.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

class CoreState {
 public:
  static CoreState& instance();

  void setPostFunction(NativePostFn post);
  // Posts through the UI's post function; false when none was stored or the UI refused.
  bool post(int64_t port, const nlohmann::json& message, const std::string& resultType = "");

  // Keeps the call while recording is on, dropping the oldest beyond kRecordedCallLimit.
  void record(RecordedCall call);
  void setRecording(bool on);
  std::vector<RecordedCall> calls();
  void setScript(Op operation, Reply reply);
  // Replies in turn; the last one stays.
  void setScripts(Op operation, std::vector<Reply> replies);
  // The operation's next scripted reply.
  std::optional<Reply> scriptFor(Op operation);
  // Whether a script answers the operation; takes no reply from it.
  bool isScripted(Op operation);

  // An open stream, addressed by the text of its first argument (app type or session id).
  void addStream(const std::string& address, int64_t port);
  std::vector<int64_t> streamsAt(const std::string& address);
  void removeStream(int64_t port);

  void setFrame(const std::string& sessionId, int32_t display, FrameBytes pixels);
  const uint8_t* frame(const std::string& sessionId, int32_t display);
  size_t frameSize(const std::string& sessionId, int32_t display);
  // Releases the frame; its buffer is kept for the display's next frame.
  void dropFrame(const std::string& sessionId, int32_t display);
  // The display's released buffer (empty when there is none), so that a frame of the same size allocates nothing.
  FrameBytes takeReleasedBuffer(const std::string& sessionId, int32_t display);
  // Every display's held frame of a session that ended.
  void dropFrames(const std::string& sessionId);

  WireSyncReturn handOutSyncReply(std::unique_ptr<MessageTree> reply);
  void releaseSyncReply(WireSyncReturn reply);
  size_t liveSyncReplies();
  size_t foreignReleases();

  void reset();

 private:
  CoreState() = default;

  std::mutex mutex_;
  NativePostFn post_ = nullptr;
  bool recording_ = true;
  std::deque<RecordedCall> calls_;
  std::map<Op, std::deque<Reply>> scripts_;
  std::multimap<std::string, int64_t> streams_;
  std::map<std::pair<std::string, int32_t>, FrameBytes> frames_;
  std::map<std::pair<std::string, int32_t>, FrameBytes> released_;
  std::map<NativeMessage*, std::unique_ptr<MessageTree>> syncReplies_;
  size_t foreignReleases_ = 0;
};

}  // namespace kestrio::standin
