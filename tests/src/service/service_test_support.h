#pragma once
// Fixtures of the service tests: a fresh HOME, a unique application name, captured log records,
// and running coroutines to completion within a bound.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "support/temp_dir.h"

namespace service_test {

// HOME pointed at a fresh directory and a unique application name, for the life of the object;
// the endpoint directories of that name are removed at the end.
class ServiceEnvironment {
 public:
  ServiceEnvironment();
  ~ServiceEnvironment();
  const std::filesystem::path& home() const { return home_.path(); }
  const std::string& app_name() const { return app_name_; }

 private:
  norvane_test::TempHome home_;
  std::string app_name_;
};

// A name no other test process uses at the same time.
std::string unique_app_name();

// The endpoint folders of the name, and what the service moved aside under it (a folder a
// test made as another user).
void remove_endpoint_folders(const std::string& app_name);

struct LogRecord {
  std::string target;
  std::string level;
  std::string text;
};

// Every record logged while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<LogRecord> records() const;
  // Number of records whose text holds the fragment.
  int count(const std::string& fragment) const;
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }

  class Sink;

 private:
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> old_logger_;
};

template <typename T>
boost::asio::awaitable<void> store_result(boost::asio::awaitable<T> task, std::optional<T>& result,
                                          bool& done) {
  result.emplace(co_await std::move(task));
  done = true;
}

// Runs the coroutine on the context until it completes or the bound passes (a test failure).
template <typename T>
std::optional<T> run_until_done(boost::asio::io_context& context, boost::asio::awaitable<T> task,
                                std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  std::optional<T> result;
  bool done = false;
  boost::asio::co_spawn(context, store_result(std::move(task), result, done),
                        boost::asio::detached);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    context.run_for(std::chrono::milliseconds(10));
    if (context.stopped()) context.restart();
  }
  EXPECT_TRUE(done) << "the task did not complete in time";
  return result;
}

}  // namespace service_test
