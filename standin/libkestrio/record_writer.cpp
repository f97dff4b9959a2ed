#include "libkestrio/record_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "config/paths.h"

namespace kestrio::standin {

namespace {

using Ask = unsigned long long;
constexpr Ask kNone = std::numeric_limits<Ask>::max();

class RecordWriter {
 public:
  RecordWriter() : thread_([this] { run(); }) { thread_.detach(); }

  void add(const std::string& suffix, std::function<void()> write) {
    {
      std::lock_guard lock(mutex_);
      ++asked_;
      auto [it, fresh] = waiting_.try_emplace(suffix, Waiting{asked_, {}});
      if (fresh) order_.push_back(suffix);
      it->second.write = std::move(write);
    }
    wake_.notify_all();
  }

  void waitForAll() {
    std::unique_lock lock(mutex_);
    const Ask until = asked_;
    wake_.wait(lock, [&] { return oldestUnwritten() > until; });
  }

 private:
  // A record's newest write, standing for every ask of it from the first one not yet written.
  struct Waiting {
    Ask first;
    std::function<void()> write;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return !order_.empty(); });
      auto it = waiting_.find(order_.front());
      order_.pop_front();
      Waiting taken = std::move(it->second);
      waiting_.erase(it);
      writing_ = taken.first;
      lock.unlock();
      taken.write();
      lock.lock();
      writing_ = kNone;
      wake_.notify_all();
    }
  }

  // Callers hold the lock.
  Ask oldestUnwritten() const {
    Ask oldest = writing_;
    for (const auto& [suffix, waiting] : waiting_) oldest = std::min(oldest, waiting.first);
    return oldest;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> order_;
  std::map<std::string, Waiting> waiting_;
  Ask asked_ = 0;
  Ask writing_ = kNone;
  std::thread thread_;
};

RecordWriter& writer() {
  static RecordWriter* instance = new RecordWriter;  // runs for the life of the process
  return *instance;
}

}  // namespace

void writeRecordLater(const std::string& suffix, std::function<void()> write) {
  // The paths' state is made first, so that it outlives the last write at exit.
  static const bool flushedAtExit =
      (void(tov_common::config::config_file_path(suffix)), std::atexit([] { waitForRecordWrites(); }) == 0);
  (void)flushedAtExit;
  writer().add(suffix, std::move(write));
}

void waitForRecordWrites() { writer().waitForAll(); }

}  // namespace kestrio::standin
