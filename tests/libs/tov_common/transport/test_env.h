#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace transport_test {

std::filesystem::path make_temp_dir(const std::string& prefix);

// A fresh HOME and empty override options for the test's lifetime.
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string old_home_;
  bool had_home_ = false;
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

// A temporary directory removed with its owner.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace transport_test
