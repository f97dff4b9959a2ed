/*
 * Runs test bodies in forked children and turns a child's exit status into a result of the calling
 * test. finish_child reports failures through the exit code, since the parent cannot see the
 * child's assertions, and wait_for_child reads it back.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "config/key_pair.h"
#include "lib/machine_id.h"

namespace config_test {

namespace {

void wait_for_child(pid_t child, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Reaps the killed child, so no zombie stays behind.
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
  // _exit skips the stdio flush of a normal exit, so buffered failure messages have to be written
  // out first.
  std::fflush(stdout);
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void run_in_child(const std::function<void()>& body, int timeout_seconds) {
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) finish_child(body);
  wait_for_child(child, timeout_seconds);
}

void run_as_user(unsigned uid, unsigned gid, const std::function<void()>& body) {
  run_in_child([&] {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    ASSERT_EQ(setgid(gid), 0);
    ASSERT_EQ(setuid(uid), 0);
    body();
  });
}

void in_fresh_process(const std::function<void()>& body) {
  run_in_child([&] {
    // Declared first and so removed last, after the key pair stores have finished writing.
    TempHome home;
    use_test_machine_id();
    body();
    tov_common::config::wait_for_key_pair_stores();
  });
}

void use_test_machine_id(const std::string& id) {
  tov_common::lib::set_machine_id_source(
      [id] { return tov_common::lib::QueryResult<std::string>::success(id); });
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
