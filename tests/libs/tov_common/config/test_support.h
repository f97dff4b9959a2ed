#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

namespace config_test {

// A fresh temporary directory as HOME for the life of the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_home_;
  bool had_home_ = false;
};

// Records every log line as "<target>|<level>|<message>" while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text() const;
  // Number of lines holding the fragment.
  int count(const std::string& fragment) const;
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }
  void clear();

 private:
  std::shared_ptr<std::ostringstream> stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Runs body in a forked child, so that process-wide state starts fresh; its test failures
// fail the calling test. The child is killed after timeout_seconds.
void run_in_child(const std::function<void()>& body, int timeout_seconds = 30);

// Same, with the child's user and group ids dropped to uid/gid before body runs.
void run_as_user(unsigned uid, unsigned gid, const std::function<void()>& body);

// A fixed machine identifier for the process (36 characters, as macOS reports it).
inline constexpr const char* kTestMachineId = "4C4C4544-0042-3910-8058-B5C04F4A3132";
void use_test_machine_id(const std::string& id = kTestMachineId);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
mode_t file_mode(const std::filesystem::path& path);

}  // namespace config_test
