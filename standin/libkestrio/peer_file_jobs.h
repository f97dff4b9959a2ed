#pragma once
// The stand-in peer's copy engine: transfer jobs copy on a small pool of threads (the others wait in order), in
// chunks, each file into a private temporary sibling whose every write and close are checked; it takes the file's
// mode and is renamed over the target only when whole. It reports "update_folder_files", "job_progress",
// "override_file_confirm", "job_done" and "job_error" to the session. A folder job skips what its walk cannot read
// or send and goes on past a file that fails, then ends in error naming them.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrio::standin {

struct FileJobRequest {
  std::string sessionId;
  int64_t id = 0;
  std::string source;
  std::string target;
  int64_t fileNum = 0;  // the file to start at
  bool includeHidden = false;
  bool isRemote = false;  // the source is the remote side: a download
  std::vector<std::string> extraNames;  // names the peer lists in a folder job beside the real files
};

void startFileJob(FileJobRequest request);
// Kept until resumeFileJob.
void addFileJob(FileJobRequest request);
void resumeFileJob(const std::string& sessionId, int64_t id);
void cancelFileJob(const std::string& sessionId, int64_t id);
void answerOverride(const std::string& sessionId, int64_t id, int64_t fileNum, bool needOverride, bool remember);
// Cancels every job, running or waiting, and waits for their threads; forgets the added jobs and the failure setting.
void stopFileJobs();
// How the later files of jobs fail, for tests: their writes end with the error once so many bytes are written,
// their last write writes half and then fails, or their close fails.
struct FileFailure {
  enum class At { afterBytes, lastWrite, close };
  At at = At::afterBytes;
  uint64_t afterBytes = 0;
  int error = EIO;
};
// None: files copy whole.
void setFileFailure(std::optional<FileFailure> failure);
// Posts a session event to the session's streams.
void postSessionEvent(const std::string& sessionId, const nlohmann::json& event);

}  // namespace kestrio::standin
