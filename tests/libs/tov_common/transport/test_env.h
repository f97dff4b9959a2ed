#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "support/temp_dir.h"

namespace transport_test {

// A fresh HOME and empty override options for the test's lifetime.
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  const std::filesystem::path& dir() const { return home_.path(); }

 private:
  norvane_test::TempHome home_{"norvane-transport-home"};
};

void set_option(const std::string& key, const std::string& value);
void clear_options();

// Collects "level|message" lines of the transport's log targets.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  std::vector<std::string> lines_at(const std::string& level) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace transport_test
