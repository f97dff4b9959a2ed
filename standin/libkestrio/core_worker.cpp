/*
 * Queued jobs run one at a time on a detached thread that loops forever in run.
 */
#include "libkestrio/core_worker.h"

namespace kestrio::standin {

// Being declared last, thread_ starts only after the mutex, the condition and the queue exist.
JobThread::JobThread() : thread_([this] { run(); }) { thread_.detach(); }

void JobThread::add(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobThread::run() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so a job may add further jobs to its own thread.
    job();
  }
}

void runOnCoreThread(std::function<void()> job) {
  static JobThread* worker = new JobThread;  // runs for the life of the process
  worker->add(std::move(job));
}

}  // namespace kestrio::standin
