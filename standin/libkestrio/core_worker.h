#pragma once
// Threads of the core that run jobs one after another, in the order they were added.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrio::standin {

// A thread of its own for the life of the process, running its jobs in order.
class JobThread {
 public:
  JobThread();
  void add(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
};

// The core's own thread: replies of async calls are posted from here, in call order.
void runOnCoreThread(std::function<void()> job);

}  // namespace kestrio::standin
