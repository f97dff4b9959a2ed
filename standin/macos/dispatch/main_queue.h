#pragma once
// The main dispatch queue and the main thread, with the absolute-time clock.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace macos::dispatch {

using Work = std::function<void()>;

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void async(Work work) = 0;
  virtual void after(std::chrono::nanoseconds delay, Work work) = 0;
  virtual bool is_main_thread() const = 0;
  // Seconds since the reference date 2001-01-01 00:00:00 UTC.
  virtual double absolute_time() const = 0;
  // On the main thread: runs queued work until `done` answers true or `limit` has passed.
  virtual void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;
};

MainQueue& main_queue();
void install_main_queue(std::shared_ptr<MainQueue> queue);
// Runs `work` on the main thread and waits for it; directly when called there.
void sync_on_main(const Work& work);

// The service's main queue: work runs on the thread that runs the given runtime.
class RuntimeMainQueue final : public MainQueue {
 public:
  explicit RuntimeMainQueue(boost::asio::io_context& runtime);
  void async(Work work) override;
  void after(std::chrono::nanoseconds delay, Work work) override;
  bool is_main_thread() const override;
  double absolute_time() const override;
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override;

 private:
  void run_one();
  boost::asio::io_context& runtime_;
  std::mutex mutex_;
  std::deque<Work> ready_;
};

// A queue on a clock that only moves when told to; its main thread is the one that made it.
class ManualMainQueue final : public MainQueue {
 public:
  ManualMainQueue();
  void async(Work work) override;
  void after(std::chrono::nanoseconds delay, Work work) override;
  bool is_main_thread() const override;
  double absolute_time() const override;
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override;

  // Runs the work that is due now, including work it queues for now.
  void run_ready();
  // Moves the clock forward step by step, running work as it falls due.
  void advance(std::chrono::milliseconds by);
  std::size_t pending() const;

 private:
  std::chrono::nanoseconds now_{std::chrono::hours(24 * 365 * 25)};
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::multimap<std::chrono::nanoseconds, Work> queued_;
};

}  // namespace macos::dispatch
