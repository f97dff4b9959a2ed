/*
 * Checks that RuntimeMainQueue runs work on the thread that runs its io_context, and that
 * ManualMainQueue runs delayed work as the test advances its clock. The first test reaches the
 * queue from outside that thread, the second from a handler on it, and the third needs neither
 * threads nor real waiting.
 */
#include "macos/dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using macos::dispatch::ManualMainQueue;
using macos::dispatch::RuntimeMainQueue;

TEST(RuntimeMainQueue, RunsWorkOnTheRuntimeThreadAndSyncWaitsForIt) {
  boost::asio::io_context runtime;
  auto queue = std::make_shared<RuntimeMainQueue>(runtime);
  macos::dispatch::install_main_queue(queue);
  // Keeps run_for from returning for lack of work before sync_on_main has posted anything.
  auto guard = boost::asio::make_work_guard(runtime);
  std::thread::id main_id;
  std::thread main([&] {
    main_id = std::this_thread::get_id();
    runtime.run_for(5s);
  });

  std::thread::id ran_on;
  bool was_main = false;
  macos::dispatch::sync_on_main([&] {
    ran_on = std::this_thread::get_id();
    was_main = queue->is_main_thread();
  });
  // main_id is written before the runtime runs any work, so it can be read once sync_on_main has
  // returned.
  EXPECT_EQ(ran_on, main_id);
  EXPECT_TRUE(was_main);
  EXPECT_FALSE(queue->is_main_thread());

  std::atomic<bool> later = false;
  auto start = std::chrono::steady_clock::now();
  queue->after(50ms, [&] { later = true; });
  while (!later && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(later);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  guard.reset();
  runtime.stop();
  main.join();
  // The queue works on the local runtime, so it is uninstalled before that goes out of scope.
  macos::dispatch::install_main_queue(nullptr);
}

TEST(RuntimeMainQueue, MainThreadCanRunQueuedWorkWhileItWaits) {
  boost::asio::io_context runtime;
  auto queue = std::make_shared<RuntimeMainQueue>(runtime);
  bool done = false;
  boost::asio::post(runtime, [&] {
    queue->async([&] { done = true; });
    // This handler occupies the only thread that runs the runtime, so the queued work can finish
    // only if run_until runs it from within the wait.
    queue->run_until([&] { return done; }, 1000ms);
    EXPECT_TRUE(done);
    runtime.stop();
  });
  runtime.run_for(5s);
  EXPECT_TRUE(done);
}

TEST(ManualMainQueue, DelayedWorkRunsInTimeOrderAsTheClockAdvances) {
  ManualMainQueue queue;
  std::vector<int> order;
  queue.after(300ms, [&] { order.push_back(3); });
  queue.after(100ms, [&] {
    order.push_back(1);
    queue.after(100ms, [&] { order.push_back(2); });
  });
  double start = queue.absolute_time();
  // The work due at 100 ms queues more for 200 ms, and both fall within this one step of 250 ms.
  // The work due at 300 ms needs the next 50 ms.
  queue.advance(250ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  queue.advance(50ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_NEAR(queue.absolute_time() - start, 0.3, 1e-6);
  EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
