#include "libkestrio/peer_file_jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "libkestrio/peer_listing.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint64_t kProgressEvery = 256 * 1024;

struct Job {
  FileJobRequest request;
  bool cancelled = false;
  std::map<int64_t, bool> answers;  // file number -> overwrite
  std::optional<bool> remembered;
};

// Jobs run on at most this many threads; the others wait in the order they came.
constexpr int kWorkers = 4;

struct Jobs {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::pair<std::string, int64_t>, std::shared_ptr<Job>> running;  // started or waiting
  std::deque<std::shared_ptr<Job>> waiting;
  std::map<std::pair<std::string, int64_t>, FileJobRequest> added;
  int threads = 0;
  std::optional<FileFailure> failure;
};

Jobs& jobs() {
  static Jobs* state = new Jobs;  // job threads may still be ending at exit
  return *state;
}

bool sameContents(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  std::vector<char> x(kChunk), y(kChunk);
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
  return true;
}

constexpr size_t kNameMax = 255;  // bytes of one name on the file systems a target may be on
constexpr size_t kPathMax = PATH_MAX - 1;

std::string systemText(int error) { return std::error_code(error, std::generic_category()).message(); }

// A hidden sibling ".<name>.part-<9 digits>" that fits the name limit: a long name is cut at a character's start.
fs::path temporarySibling(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex mutex;
  std::string suffix;
  {
    std::lock_guard lock(mutex);
    suffix = ".part-" + std::to_string(random() % 1000000000);
  }
  std::string name = target.filename().string();
  size_t keep = std::min(name.size(), kNameMax - 1 - suffix.size());
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return target.parent_path() / ("." + name.substr(0, keep) + suffix);
}

// Too long to be made, as a whole or in one of its names.
bool tooLong(const fs::path& target) {
  bool longName = false;
  for (const fs::path& part : target) longName = longName || part.string().size() > kNameMax;
  return longName || target.string().size() > kPathMax;
}

// The process's file mode mask, read without changing it (other threads may be making files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// A file being written: every write and the close are checked, a short write goes on with the rest.
class TargetFile {
 public:
  explicit TargetFile(std::optional<FileFailure> failure) : failure_(failure) {}
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  // Made new, readable by its owner only; false with errno when it cannot be.
  bool create(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    return fd_ >= 0;
  }
  // Every byte written, else false with errno; last: the file's final write.
  bool write(const char* data, size_t size, bool last) {
    if (failure_ && failure_->at == FileFailure::At::afterBytes && written_ + size > failure_->afterBytes) {
      return writeAll(data, failure_->afterBytes - written_) && failWith(failure_->error);
    }
    if (failure_ && failure_->at == FileFailure::At::lastWrite && last) {
      return writeAll(data, size / 2) && failWith(failure_->error);
    }
    return writeAll(data, size);
  }
  // Takes its mode and closes; false with errno when either fails.
  bool finish(mode_t mode) {
    const bool moded = ::fchmod(fd_, mode) == 0;
    const int modeError = errno;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (!moded) return failWith(modeError);
    if (failure_ && failure_->at == FileFailure::At::close) return failWith(failure_->error);
    return closed == 0;
  }

 private:
  static bool failWith(int error) {
    errno = error;
    return false;
  }
  bool writeAll(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return failWith(ENOSPC);
      data += n;
      size -= static_cast<size_t>(n);
      written_ += static_cast<uint64_t>(n);
    }
    return true;
  }

  std::optional<FileFailure> failure_;
  int fd_ = -1;
  uint64_t written_ = 0;
};

// A file being read, closed when it goes.
struct SourceFile {
  int fd = -1;
  explicit SourceFile(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~SourceFile() {
    if (fd >= 0) ::close(fd);
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
};

class JobRun {
 public:
  explicit JobRun(std::shared_ptr<Job> job) : job_(std::move(job)), request_(job_->request) {}

  void run() {
    const fs::path source(request_.source), target(request_.target);
    std::error_code error;
    const bool folder = fs::is_directory(source, error);
    FolderWalk walk;
    try {
      if (folder) {
        walk = walkFolder(source, request_.includeHidden);
        for (const std::string& name : request_.extraNames) walk.files.push_back({name, 0});
      } else {
        walk.files.push_back({"", fs::file_size(source)});
      }
    } catch (const fs::filesystem_error& failure) {
      return fail(failure.code().message() + ": " + request_.source, request_.fileNum);
    } catch (const std::exception& failure) {
      return fail(failure.what(), request_.fileNum);
    }
    const std::vector<FileBelow>& files = walk.files;
    uint64_t total = 0;
    for (const FileBelow& f : files) total += f.size;
    post({{"name", "update_folder_files"},
          {"info", nlohmann::json{{"id", request_.id}, {"num_entries", files.size()}, {"total_size", double(total)}}.dump()}});
    started_ = std::chrono::steady_clock::now();
    umask_ = currentUmask();
    int64_t last = request_.fileNum;
    std::vector<SkippedEntry> failed;
    for (int64_t i = std::max<int64_t>(request_.fileNum, 0); i < static_cast<int64_t>(files.size()); ++i) {
      if (cancelled()) return;
      const std::string& name = files[static_cast<size_t>(i)].name;
      if (folder && !staysInside(name)) continue;  // a name that would leave the target
      const fs::path from = folder ? source / name : source;
      const fs::path to = folder ? target / name : target;
      last = i;
      if (fs::exists(to, error)) {
        std::optional<bool> overwrite = ask(i, from, to);
        if (!overwrite) return;  // cancelled
        if (!*overwrite) {
          if (!folder) return fail("skipped", i);
          continue;
        }
      }
      SkippedEntry failure;
      const bool copied = folder ? makeFolders(name, failure) && copy(from, to, i, failure)
                                 : makeParent(to, failure) && copy(from, to, i, failure);
      if (copied) continue;
      if (cancelled()) return;
      if (!folder) return fail(failure.reason + ": " + failure.path, i);
      failed.push_back(std::move(failure));
    }
    finishFolders();
    if (!failed.empty() || !walk.skipped.empty()) return fail(failureText(failed, walk.skipped), last);
    post({{"name", "job_done"}, {"id", std::to_string(request_.id)}, {"file_num", std::to_string(last)},
          {"speed", std::to_string(speed())}});
  }

 private:
  bool cancelled() {
    std::lock_guard lock(jobs().mutex);
    return job_->cancelled;
  }

  double speed() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return seconds > 0 ? static_cast<double>(done_) / seconds : static_cast<double>(done_);
  }

  void post(const nlohmann::json& event) { postSessionEvent(request_.sessionId, event); }

  void fail(const std::string& error, int64_t fileNum) {
    post({{"name", "job_error"}, {"id", std::to_string(request_.id)}, {"err", error}, {"file_num", std::to_string(fileNum)}});
  }

  // Overwrite or not; none when the job was cancelled while it waited.
  std::optional<bool> ask(int64_t fileNum, const fs::path& from, const fs::path& to) {
    {
      std::lock_guard lock(jobs().mutex);
      if (job_->remembered) return job_->remembered;
    }
    post({{"name", "override_file_confirm"}, {"id", std::to_string(request_.id)}, {"file_num", std::to_string(fileNum)},
          {"read_path", to.string()}, {"is_identical", sameContents(from, to) ? "true" : "false"},
          {"is_upload", request_.isRemote ? "false" : "true"}});
    std::unique_lock lock(jobs().mutex);
    jobs().changed.wait(lock, [&] { return job_->cancelled || job_->answers.count(fileNum); });
    if (job_->cancelled) return std::nullopt;
    return job_->answers[fileNum];
  }

  static bool failed(SkippedEntry& failure, const fs::path& path, int error) {
    failure = {path.string(), systemText(error), true};
    return false;
  }

  // The folder a single file lands in; checks the whole path first, so nothing is made for a path too long.
  static bool makeParent(const fs::path& to, SkippedEntry& failure) {
    if (tooLong(to)) return failed(failure, to, ENAMETOOLONG);
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    return !error || failed(failure, to.parent_path(), error.value());
  }

  // The target's folders down to the file of that name in the folder, each made with its source folder's mode
  // under the umask (a folder its owner may not write into takes it once the job's files are in); checks the
  // whole path first, so nothing is made for a path too long.
  bool makeFolders(const fs::path& name, SkippedEntry& failure) {
    const fs::path target(request_.target);
    if (tooLong(target / name)) return failed(failure, target / name, ENAMETOOLONG);
    const fs::path relative = name.parent_path();
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    fs::path from(request_.source), to = target;
    if (!makeFolder(from, to, failure)) return false;
    for (const fs::path& part : relative) {
      from /= part;
      to /= part;
      if (!makeFolder(from, to, failure)) return false;
    }
    return true;
  }

  bool makeFolder(const fs::path& from, const fs::path& to, SkippedEntry& failure) {
    struct stat info {};
    if (::stat(to.c_str(), &info) == 0) return S_ISDIR(info.st_mode) || failed(failure, to, ENOTDIR);
    const mode_t mode = ::stat(from.c_str(), &info) == 0 ? info.st_mode & 0777 : 0777;
    if (::mkdir(to.c_str(), mode | S_IRWXU) != 0 && errno != EEXIST) return failed(failure, to, errno);
    if ((mode & S_IRWXU) != S_IRWXU) laterModes_.emplace_back(to, mode & ~umask_);
    return true;
  }

  void finishFolders() {
    for (auto it = laterModes_.rbegin(); it != laterModes_.rend(); ++it) ::chmod(it->first.c_str(), it->second);
  }

  // One file copied whole over its target through a private temporary sibling, else false with the file that
  // failed and why; the old target stays as it was and the temporary goes.
  bool copy(const fs::path& from, const fs::path& to, int64_t fileNum, SkippedEntry& failure) {
    SourceFile in(from);
    struct stat source {};
    if (in.fd < 0 || ::fstat(in.fd, &source) != 0) return failed(failure, from, errno);
    struct stat existing {};
    const mode_t mode = ::stat(to.c_str(), &existing) == 0 ? existing.st_mode & 07777 : source.st_mode & 0777 & ~umask_;
    std::optional<FileFailure> failureSetting;
    {
      std::lock_guard lock(jobs().mutex);
      failureSetting = jobs().failure;
    }
    TargetFile out(failureSetting);
    fs::path part = temporarySibling(to);
    for (int attempt = 1; !out.create(part); ++attempt) {
      if (errno != EEXIST || attempt == 10) return failed(failure, to, errno);
      part = temporarySibling(to);
    }
    auto abandon = [&](const fs::path& path, int error) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return failed(failure, path, error);
    };
    std::vector<char> buffer(kChunk);
    const auto size = static_cast<uint64_t>(source.st_size);
    uint64_t written = 0, sinceReport = 0;
    for (;;) {
      if (cancelled()) return abandon(to, ECANCELED);
      const ssize_t read = ::read(in.fd, buffer.data(), buffer.size());
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) return abandon(from, errno);
      if (read == 0) break;
      const auto count = static_cast<uint64_t>(read);
      written += count;
      if (!out.write(buffer.data(), count, written >= size)) return abandon(to, errno);
      done_ += count;
      sinceReport += count;
      if (sinceReport >= kProgressEvery) {
        sinceReport = 0;
        post({{"name", "job_progress"}, {"id", std::to_string(request_.id)}, {"file_num", std::to_string(fileNum)},
              {"speed", std::to_string(speed())}, {"finished_size", std::to_string(done_)}});
      }
    }
    if (!out.finish(mode)) return abandon(to, errno);
    if (::rename(part.c_str(), to.c_str()) != 0) return abandon(to, errno);
    return true;
  }

  std::shared_ptr<Job> job_;
  FileJobRequest request_;
  std::chrono::steady_clock::time_point started_;
  uint64_t done_ = 0;
  mode_t umask_ = 022;
  std::vector<std::pair<fs::path, mode_t>> laterModes_;  // folders whose mode waits for the end of the job
};

std::pair<std::string, int64_t> keyOf(const std::string& sessionId, int64_t id) { return {sessionId, id}; }

std::pair<std::string, int64_t> keyOf(const Job& job) { return {job.request.sessionId, job.request.id}; }

// A worker takes the waiting jobs in order until none is left, then ends.
void work() {
  std::unique_lock lock(jobs().mutex);
  while (!jobs().waiting.empty()) {
    std::shared_ptr<Job> job = std::move(jobs().waiting.front());
    jobs().waiting.pop_front();
    if (!job->cancelled) {
      lock.unlock();
      JobRun(job).run();
      lock.lock();
    }
    auto it = jobs().running.find(keyOf(*job));
    if (it != jobs().running.end() && it->second == job) jobs().running.erase(it);
  }
  --jobs().threads;
  jobs().changed.notify_all();
}

}  // namespace

void postSessionEvent(const std::string& sessionId, const nlohmann::json& event) {
  control::pushSessionItem(sessionId, SessionEvent{jsonText(event)});
}

void startFileJob(FileJobRequest request) {
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  std::lock_guard lock(jobs().mutex);
  jobs().running[keyOf(*job)] = job;
  jobs().waiting.push_back(std::move(job));
  if (jobs().threads >= kWorkers) return;
  ++jobs().threads;
  std::thread(work).detach();
}

void addFileJob(FileJobRequest request) {
  std::lock_guard lock(jobs().mutex);
  jobs().added[keyOf(request.sessionId, request.id)] = std::move(request);
}

void resumeFileJob(const std::string& sessionId, int64_t id) {
  std::optional<FileJobRequest> request;
  {
    std::lock_guard lock(jobs().mutex);
    auto it = jobs().added.find(keyOf(sessionId, id));
    if (it == jobs().added.end()) return;
    request = std::move(it->second);
    jobs().added.erase(it);
  }
  startFileJob(std::move(*request));
}

void cancelFileJob(const std::string& sessionId, int64_t id) {
  std::lock_guard lock(jobs().mutex);
  jobs().added.erase(keyOf(sessionId, id));
  auto it = jobs().running.find(keyOf(sessionId, id));
  if (it != jobs().running.end()) it->second->cancelled = true;
  jobs().changed.notify_all();
}

void answerOverride(const std::string& sessionId, int64_t id, int64_t fileNum, bool needOverride, bool remember) {
  std::lock_guard lock(jobs().mutex);
  auto it = jobs().running.find(keyOf(sessionId, id));
  if (it == jobs().running.end()) return;
  it->second->answers[fileNum] = needOverride;
  if (remember) it->second->remembered = needOverride;
  jobs().changed.notify_all();
}

void stopFileJobs() {
  std::unique_lock lock(jobs().mutex);
  for (auto& [key, job] : jobs().running) job->cancelled = true;
  jobs().waiting.clear();
  jobs().added.clear();
  jobs().failure.reset();
  jobs().changed.notify_all();
  jobs().changed.wait(lock, [] { return jobs().threads == 0; });
  jobs().running.clear();
}

void setFileFailure(std::optional<FileFailure> failure) {
  std::lock_guard lock(jobs().mutex);
  jobs().failure = failure;
}

}  // namespace kestrio::standin
