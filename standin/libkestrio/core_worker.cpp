#include "libkestrio/core_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kestrio::standin {

namespace {

class CoreWorker {
 public:
  CoreWorker() : thread_([this] { run(); }) { thread_.detach(); }

  void add(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
};

}  // namespace

void runOnCoreThread(std::function<void()> job) {
  static CoreWorker* worker = new CoreWorker;  // runs for the life of the process
  worker->add(std::move(job));
}

}  // namespace kestrio::standin
