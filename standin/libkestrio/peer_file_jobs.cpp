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
  std::optional<uint64_t> failAfter;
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

fs::path temporarySibling(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return target.parent_path() / ("." + target.filename().string() + ".part-" + std::to_string(random() % 1000000000));
}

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
    int64_t last = request_.fileNum;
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
      std::string problem;
      if (!copy(from, to, i, problem)) {
        if (cancelled()) return;
        return fail(problem, i);
      }
    }
    if (!walk.skipped.empty()) return fail(skippedText(walk.skipped), last);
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

  bool copy(const fs::path& from, const fs::path& to, int64_t fileNum, std::string& problem) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    const fs::path part = temporarySibling(to);
    std::optional<uint64_t> failAfter;
    {
      std::lock_guard lock(jobs().mutex);
      failAfter = jobs().failAfter;
    }
    bool ok = true;
    {
      std::ifstream in(from, std::ios::binary);
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      if (!in || !out) {
        problem = "Failed to open " + (in ? part.string() : from.string());
        ok = false;
      }
      std::vector<char> buffer(kChunk);
      uint64_t written = 0, sinceReport = 0;
      while (ok && in) {
        if (cancelled()) {
          ok = false;
          break;
        }
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        auto count = static_cast<uint64_t>(in.gcount());
        if (count == 0) break;
        if (failAfter && written + count > *failAfter) {
          out.write(buffer.data(), static_cast<std::streamsize>(*failAfter - written));
          problem = "Failed to write " + to.string() + " after " + std::to_string(*failAfter) + " bytes";
          ok = false;
          break;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(count));
        if (!out) {
          problem = "Failed to write " + part.string();
          ok = false;
          break;
        }
        written += count;
        done_ += count;
        sinceReport += count;
        if (sinceReport >= kProgressEvery) {
          sinceReport = 0;
          post({{"name", "job_progress"}, {"id", std::to_string(request_.id)}, {"file_num", std::to_string(fileNum)},
                {"speed", std::to_string(speed())}, {"finished_size", std::to_string(done_)}});
        }
      }
    }
    if (ok) {
      fs::rename(part, to, error);
      if (error) {
        problem = "Failed to rename " + part.string() + ": " + error.message();
        ok = false;
      }
    }
    if (!ok) fs::remove(part, error);
    return ok;
  }

  std::shared_ptr<Job> job_;
  FileJobRequest request_;
  std::chrono::steady_clock::time_point started_;
  uint64_t done_ = 0;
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
  jobs().failAfter.reset();
  jobs().changed.notify_all();
  jobs().changed.wait(lock, [] { return jobs().threads == 0; });
  jobs().running.clear();
}

void setFileFailure(std::optional<uint64_t> afterBytes) {
  std::lock_guard lock(jobs().mutex);
  jobs().failAfter = afterBytes;
}

}  // namespace kestrio::standin
