#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>

#include "lib/machine_id.h"

namespace config_test {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "norvane-config-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* home = std::getenv("HOME")) {
    had_home_ = true;
    old_home_ = home;
  }
  setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_) {
    setenv("HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

LogCapture::LogCapture() : stream_(std::make_shared<std::ostringstream>()) {
  previous_ = spdlog::default_logger();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream_);
  sink->set_pattern("%n|%l|%v");
  auto logger = std::make_shared<spdlog::logger>("", sink);
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::string LogCapture::text() const {
  spdlog::default_logger()->flush();
  return stream_->str();
}

int LogCapture::count(const std::string& fragment) const {
  std::istringstream lines(text());
  int found = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(fragment) != std::string::npos) ++found;
  }
  return found;
}

void LogCapture::clear() { stream_->str({}); }

namespace {

void wait_for_child(pid_t child, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "child process timed out";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "child process crashed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "child process reported failures";
}

[[noreturn]] void finish_child(const std::function<void()>& body) {
  body();
  std::fflush(stdout);
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void run_in_child(const std::function<void()>& body, int timeout_seconds) {
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) finish_child(body);
  wait_for_child(child, timeout_seconds);
}

void run_as_user(unsigned uid, unsigned gid, const std::function<void()>& body) {
  run_in_child([&] {
    ASSERT_EQ(setgid(gid), 0);
    ASSERT_EQ(setuid(uid), 0);
    body();
  });
}

void use_test_machine_id(const std::string& id) {
  tov_common::lib::set_machine_id_source(
      [id] { return tov_common::lib::QueryResult<std::string>::success(id); });
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

mode_t file_mode(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace config_test
