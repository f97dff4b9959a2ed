/*
 * Gives the process one replaceable main queue in two forms, both of which move work out under the
 * mutex and run it with the mutex released, so that work may queue more work. The runtime form
 * keeps a ready list and posts one run_one to the io_context per entry; delayed work passes
 * through a timer first. The manual form sorts work by due time on a clock that moves in advance.
 * sync_on_main blocks its caller, so the main thread must be running its queue meanwhile.
 */
#include "macos/dispatch/main_queue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace macos::dispatch {
namespace {

std::mutex installed_mutex;
std::shared_ptr<MainQueue> installed;

// Seconds between the Unix epoch and the reference date of absolute time.
constexpr double kReferenceDateOffset = 978307200.0;

}  // namespace

MainQueue& main_queue() {
  std::lock_guard lock(installed_mutex);
  // The default queue takes the thread of this first call as its main thread, because its
  // constructor records the current thread.
  if (!installed) installed = std::make_shared<ManualMainQueue>();
  // The reference outlives the lock, so the queue behind it must stay alive while callers use it,
  // even after another is installed.
  return *installed;
}

void install_main_queue(std::shared_ptr<MainQueue> queue) {
  std::lock_guard lock(installed_mutex);
  installed = std::move(queue);
}

void sync_on_main(const Work& work) {
  MainQueue& queue = main_queue();
  if (queue.is_main_thread()) {
    work();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  queue.async([&] {
    work();
    // Notifying under the lock keeps the waiter from returning, and so destroying cv, while
    // notify_one still uses it.
    std::lock_guard lock(m);
    finished = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return finished; });
}

RuntimeMainQueue::RuntimeMainQueue(boost::asio::io_context& runtime) : runtime_(runtime) {}

void RuntimeMainQueue::async(Work work) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(work));
  }
  boost::asio::post(runtime_, [this] { run_one(); });
}

void RuntimeMainQueue::after(std::chrono::nanoseconds delay, Work work) {
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_, delay);
  // The handler holds the timer, since destroying the last pointer to it would cancel the wait.
  timer->async_wait([this, timer, work = std::move(work)](const boost::system::error_code& ec) mutable {
    if (!ec) async(std::move(work));
  });
}

bool RuntimeMainQueue::is_main_thread() const {
  return runtime_.get_executor().running_in_this_thread();
}

double RuntimeMainQueue::absolute_time() const {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count() - kReferenceDateOffset;
}

void RuntimeMainQueue::run_one() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (ready_.empty()) return;  // already run by run_until
    work = std::move(ready_.front());
    ready_.pop_front();
  }
  work();
}

void RuntimeMainQueue::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    bool idle;
    {
      std::lock_guard lock(mutex_);
      idle = ready_.empty();
    }
    if (idle)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
      run_one();
  }
}

ManualMainQueue::ManualMainQueue() : main_thread_(std::this_thread::get_id()) {}

void ManualMainQueue::async(Work work) { after(std::chrono::nanoseconds(0), std::move(work)); }

void ManualMainQueue::after(std::chrono::nanoseconds delay, Work work) {
  std::lock_guard lock(mutex_);
  queued_.emplace(now_ + delay, std::move(work));
}

bool ManualMainQueue::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

double ManualMainQueue::absolute_time() const {
  std::lock_guard lock(mutex_);
  return std::chrono::duration<double>(now_).count();
}

void ManualMainQueue::run_ready() {
  for (;;) {
    Work work;
    {
      std::lock_guard lock(mutex_);
      // Work with equal due times runs in the order it was queued, which a multimap preserves.
      auto first = queued_.begin();
      if (first == queued_.end() || first->first > now_) return;
      work = std::move(first->second);
      queued_.erase(first);
    }
    work();
  }
}

void ManualMainQueue::advance(std::chrono::milliseconds by) {
  std::chrono::nanoseconds target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  // With the clock at 0 and work due at 30 ms and 70 ms, advance(50) stops at 30 to run the first,
  // then sets 50 and leaves the second pending.
  for (;;) {
    run_ready();
    std::lock_guard lock(mutex_);
    auto first = queued_.begin();
    if (first == queued_.end() || first->first > target) {
      now_ = target;
      break;
    }
    now_ = first->first;
  }
  run_ready();
}

std::size_t ManualMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

// The limit is real time and the manual clock is not moved here, so waiting alone never makes
// delayed work fall due.
void ManualMainQueue::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    run_ready();
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace macos::dispatch
