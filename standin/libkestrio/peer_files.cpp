/*
 * Turns recorded session calls into work on this machine's file system and sends the results back
 * as session events. peerFilesAnswer and peerFilesReply return a value at once, while
 * observePeerFiles does work whose outcome is posted later through postAfterReply. Transfers are
 * handed to the job engine as a FileJobRequest; listings, removals, renames and new folders are
 * done here on the calling thread. Two things are kept between calls, the extra names behind a
 * mutex and an atomic job id counter, and resetPeerFiles clears both once the jobs have stopped.
 */
#include "libkestrio/peer_files.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "libkestrio/core_worker.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/peer_file_jobs.h"
#include "libkestrio/peer_listing.h"
#include "libkestrio/simulated_peer.h"

namespace kestrio::standin {

namespace fs = std::filesystem;

namespace {

std::mutex& namesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hands out a bare reference, so the caller must hold namesMutex for as long as it uses it.
std::vector<std::string>& listedNames() {
  static std::vector<std::string> names;
  return names;
}
// Returns a copy made under the lock, so a listing or a job can use the names while peerListsNames
// replaces them.
std::vector<std::string> extraNames() {
  std::lock_guard lock(namesMutex());
  return listedNames();
}

std::atomic<int64_t>& jobIdCounter() {
  static std::atomic<int64_t> counter{0};
  return counter;
}

// Throws std::out_of_range when the call has fewer arguments; text, flag and integer below guard
// against a wrong type, not a short list.
const nlohmann::json& arg(const std::vector<RecordedArg>& args, size_t index) { return args.at(index).value; }
std::string text(const std::vector<RecordedArg>& args, size_t index) {
  const nlohmann::json& value = arg(args, index);
  return value.is_string() ? value.get<std::string>() : std::string();
}
// Only a JSON boolean true counts; null, 1 or "true" all read as false.
bool flag(const std::vector<RecordedArg>& args, size_t index) { return arg(args, index) == true; }
int64_t integer(const std::vector<RecordedArg>& args, size_t index) {
  const nlohmann::json& value = arg(args, index);
  return value.is_number_integer() ? value.get<int64_t>() : 0;
}

std::string localHome() {
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

// An empty home in the settings counts as not set and falls back to this machine's own.
std::string peerHome() {
  std::optional<PeerSettings> settings = simulatedPeerSettings();
  return settings && !settings->home.empty() ? settings->home : localHome();
}

std::string isLocalText(bool isRemote) { return isRemote ? "false" : "true"; }

// After the call's own reply, so the UI hears the answer of a request it has finished sending.
void postAfterReply(const std::string& sessionId, nlohmann::json event) {
  runOnCoreThread([sessionId, event = std::move(event)] { postSessionEvent(sessionId, event); });
}

// The id and the file number travel as text in job events, so job 7 is sent as "7".
void jobError(const std::string& sessionId, int64_t id, const std::string& error, int64_t fileNum) {
  postAfterReply(sessionId, {{"name", "job_error"}, {"id", std::to_string(id)}, {"err", error},
                             {"file_num", std::to_string(fileNum)}});
}

void jobDone(const std::string& sessionId, int64_t id, int64_t fileNum) {
  postAfterReply(sessionId, {{"name", "job_done"}, {"id", std::to_string(id)}, {"file_num", std::to_string(fileNum)}});
}

// Why a folder cannot be listed: the system's own words ("No such file or directory").
std::string readFailure(const std::exception& error) {
  // The what() of a filesystem_error also holds the paths and the operation; the code's message is
  // the bare reason.
  if (const auto* failure = dynamic_cast<const fs::filesystem_error*>(&error)) return failure->code().message();
  return error.what();
}

void readRemoteDir(const std::string& sessionId, const std::string& asked, bool showHidden) {
  const std::string path = asked.empty() ? peerHome() : asked;
  try {
    const nlohmann::json listing = listDirectory(path, showHidden, 0, extraNames());
    postAfterReply(sessionId, {{"name", "file_dir"}, {"value", jsonText(listing)}, {"is_local", "false"}});
  } catch (const std::exception& error) {
    // The error names the path as it was asked, even when that was empty and the home was read in
    // its place.
    postAfterReply(sessionId,
                   {{"name", "file_dir_error"}, {"path", asked}, {"err", readFailure(error)}, {"is_local", "false"}});
  }
}

// Lists the files to delete as one flat listing whose names are relative to the path, such as
// "sub/a.txt". The id ties the listing to its job. Entries the walk skipped are not mentioned;
// only an unreadable root ends in job_error.
void readToRemove(const std::string& sessionId, int64_t id, const std::string& path, bool isRemote, bool showHidden) {
  try {
    nlohmann::json entries = nlohmann::json::array();
    for (const FileBelow& file : walkFolder(path, showHidden).files) {
      entries.push_back(entryJson(kFileKind, 0, file.name, file.size));
    }
    const nlohmann::json listing = {{"id", id}, {"path", path}, {"entries", std::move(entries)}};
    postAfterReply(sessionId, {{"name", "file_dir"}, {"value", jsonText(listing)}, {"is_local", isLocalText(isRemote)}});
  } catch (const std::exception& error) {
    jobError(sessionId, id, readFailure(error), 0);
  }
}

void removeFile(const std::string& sessionId, int64_t id, const std::string& path, int64_t fileNum) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a folder passes this test and the link
  // is removed, not the folder.
  if (fs::is_directory(fs::symlink_status(path, error))) return jobError(sessionId, id, "Not a file: " + path, fileNum);
  // remove returns false without an error when nothing is there, hence the text of our own for
  // that case.
  if (!fs::remove(path, error)) return jobError(sessionId, id, error ? error.message() : "Failed to remove " + path, fileNum);
  jobDone(sessionId, id, fileNum);
}

// Removes the empty directories of the tree, deepest first, and the top when it ends up empty.
void removeEmptyDirs(const fs::path& top) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(top, error))) return;
  for (const fs::directory_entry& item : fs::directory_iterator(top, error)) {
    // Children go before the test of their parent: with a/b/c and no files, c is removed first,
    // which empties b, which then empties a. Links to folders are not entered and keep their
    // parent from being empty.
    if (item.is_directory(error) && !item.is_symlink(error)) removeEmptyDirs(item.path());
  }
  if (fs::is_empty(top, error)) fs::remove(top, error);
}

// Renames within the same folder: "/d/a" with the new name "b" becomes "/d/b".
void rename(const std::string& sessionId, int64_t id, const std::string& path, const std::string& newName) {
  // staysInside refuses "", ".." and absolute names; has_parent_path refuses the rest that would
  // change folder, such as "sub/b".
  if (!staysInside(newName) || fs::path(newName).has_parent_path()) {
    return jobError(sessionId, id, "Invalid name: " + newName, 0);
  }
  const fs::path from(path);
  const fs::path to = from.parent_path() / newName;
  std::error_code error;
  // A rename silently replaces an existing file, so a taken name has to be refused beforehand.
  if (fs::exists(to, error)) return jobError(sessionId, id, "Already exists: " + to.string(), 0);
  fs::rename(from, to, error);
  if (error) return jobError(sessionId, id, error.message(), 0);
  jobDone(sessionId, id, 0);
}

void createDir(const std::string& sessionId, int64_t id, const std::string& path) {
  std::error_code error;
  // Missing parents are made too, and a folder that already exists is no error, so asking twice
  // ends in job_done both times.
  fs::create_directories(path, error);
  if (error) return jobError(sessionId, id, error.message(), 0);
  jobDone(sessionId, id, 0);
}

// The extra names are copied into the request here, so a later peerListsNames does not change a
// job already started or added.
FileJobRequest jobRequest(const std::vector<RecordedArg>& args) {
  // sessionId, actId, path, to, fileNum, includeHidden, isRemote
  return {.sessionId = text(args, 0), .id = integer(args, 1), .source = text(args, 2), .target = text(args, 3),
          .fileNum = integer(args, 4), .includeHidden = flag(args, 5), .isRemote = flag(args, 6),
          .extraNames = extraNames()};
}

}  // namespace

// An empty optional means the operation is not answered here.
std::optional<nlohmann::json> peerFilesAnswer(Op operation, const std::vector<RecordedArg>& args) {
  switch (operation) {
    case Op::session_read_local_empty_dirs_recursive_sync: return jsonText(emptyDirectories(text(args, 1), flag(args, 2)));
    case Op::main_get_home_dir: return localHome();
    case Op::session_get_platform: {
      // The flag tells whether the remote side is meant; the local side is always "Linux", and so
      // is the remote one without settings.
      if (!flag(args, 1)) return std::string("Linux");
      std::optional<PeerSettings> settings = simulatedPeerSettings();
      return settings ? settings->platform : std::string("Linux");
    }
    case Op::main_get_common_sync:
      // Counts up before reading, so the first id after a reset is "1" and concurrent callers get
      // different ids.
      if (text(args, 0) == "transfer-job-id") return std::to_string(++jobIdCounter());
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<nlohmann::json> peerFilesReply(Op operation, const std::vector<RecordedArg>& args) {
  if (operation != Op::session_read_local_dir_sync) return std::nullopt;
  try {
    return successMessage(jsonText(listDirectory(text(args, 1), flag(args, 2))));
  } catch (const std::exception& error) {
    // Here the failure is part of the reply itself, unlike the remote read, which posts
    // file_dir_error.
    return errorMessage("io", readFailure(error), nullptr);
  }
}

void observePeerFiles(Op operation, const RecordedCall& call) {
  const std::vector<RecordedArg>& args = call.args;
  // Reading the session id from an empty list would throw.
  if (args.empty()) return;
  const std::string session = text(args, 0);
  switch (operation) {
    case Op::session_read_remote_dir: readRemoteDir(session, text(args, 1), flag(args, 2)); break;
    case Op::session_read_remote_empty_dirs_recursive_sync: {
      const std::string path = text(args, 1);
      nlohmann::json dirs = nlohmann::json::array();
      try {
        // A failure leaves the list empty, so the session still gets its empty_dirs event and does
        // not wait for one.
        dirs = emptyDirectories(path, flag(args, 2));
      } catch (const std::exception&) {
        // none found
      }
      postAfterReply(session, {{"name", "empty_dirs"},
                               {"value", jsonText(nlohmann::json{{"path", path}, {"empty_dirs", dirs}})},
                               {"is_local", "false"}});
      break;
    }
    case Op::session_read_dir_to_remove_recursive:
      readToRemove(session, integer(args, 1), text(args, 2), flag(args, 3), flag(args, 4));
      break;
    case Op::session_send_files: {
      // sessionId, actId, path, to, fileNum, includeHidden, isRemote, isDir
      startFileJob(jobRequest(args));
      break;
    }
    case Op::session_add_job: addFileJob(jobRequest(args)); break;
    case Op::session_resume_job: resumeFileJob(session, integer(args, 1)); break;
    case Op::session_cancel_job: cancelFileJob(session, integer(args, 1)); break;
    case Op::session_set_confirm_override_file:
      answerOverride(session, integer(args, 1), integer(args, 2), flag(args, 3), flag(args, 4));
      break;
    case Op::session_remove_file: removeFile(session, integer(args, 1), text(args, 2), integer(args, 3)); break;
    case Op::session_remove_all_empty_dirs: removeEmptyDirs(text(args, 2)); break;
    case Op::session_create_dir: createDir(session, integer(args, 1), text(args, 2)); break;
    case Op::session_rename_file: rename(session, integer(args, 1), text(args, 2), text(args, 3)); break;
    default: break;
  }
}

void resetPeerFiles() {
  // Goes first because it waits for the job threads: once they are gone, ids starting again from 1
  // cannot meet a job still running under the same number.
  stopFileJobs();
  control::peerListsNames({});
  jobIdCounter() = 0;
}

namespace control {

void peerListsNames(std::vector<std::string> names) {
  std::lock_guard lock(namesMutex());
  // Replaces the whole list; an empty one ends the extra names.
  listedNames() = std::move(names);
}

void failPeerFilesAfter(std::optional<uint64_t> bytes) {
  // Zero is not the same as none: 0 sets a failure with no bytes allowed, while an empty optional
  // removes the setting. The rest of the FileFailure keeps its defaults, afterBytes and EIO.
  setFileFailure(bytes ? std::optional<FileFailure>({.afterBytes = *bytes}) : std::nullopt);
}

void failPeerFiles(std::optional<FileFailure> failure) { setFileFailure(failure); }

}  // namespace control
}  // namespace kestrio::standin
