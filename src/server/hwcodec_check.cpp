/*
 * Runs a program as a child process, polls it until it ends or its time is up, kills it in the
 * second case and logs how it ended. Supervision sleeps and may block, so start_hwcodec_check
 * moves it to a detached thread, which looks up the executable's path and passes it on. A wait
 * status can be collected only once, so it is carried from the poll to the log, and no further
 * wait follows a successful one.
 */
#include "server/hwcodec_check.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/hwcodec/hwcodec_config.h"
#include "common/hwcodec/hwcodec_store.h"
#include "config/log.h"
#include "config/options.h"
#include "ipc/log_values.h"
#include "platform/macos/executable_path.h"

extern char** environ;

namespace libkestrio::server {
namespace {

using grablo::common::hwcodec::kHwcodecTarget;

bool ends_in_file_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::optional<pid_t> spawn_check(const std::string& executable) {
  // argv needs writable text, so both strings are copied into locals that outlive the call.
  std::string program = executable;
  std::string argument = kCheckHwcodecArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return std::nullopt;
  }
  return child;
}

// The exit status when the child has ended; none while it runs or when the query failed.
std::optional<int> poll_exit(pid_t child) {
  int status = 0;
  // waitpid gives 0 while the child runs and -1 on failure, so only the child's own pid marks a
  // filled-in status. A successful call also reaps the child.
  if (::waitpid(child, &status, WNOHANG) == child) return status;
  return std::nullopt;
}

std::string os_error_debug(int error) {
  return "Os { code: " + std::to_string(error) + ", message: \"" + std::strerror(error) + "\" }";
}

void log_exit(int status) {
  TOV_LOG(kHwcodecTarget, info, "Check hwcodec config, exit with: {}", exit_status_text(status));
}

// The child did not end in time and the last non-blocking query gave nothing either.
void wait_for_late_child(pid_t child) {
  int status = 0;
  const pid_t state = ::waitpid(child, &status, WNOHANG);
  if (state == child) return log_exit(status);
  if (state < 0) {
    TOV_LOG(kHwcodecTarget, err, "Check hwcodec config, error attempting to wait: {}",
            std::strerror(errno));
    return;
  }
  TOV_LOG(kHwcodecTarget, info, "Check hwcodec config, status not ready yet, let's really wait");
  pid_t waited = 0;
  // A signal handler can interrupt the blocking wait with EINTR, which says nothing about the
  // child, so the wait is repeated.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  const std::string result =
      waited == child ? "Ok(ExitStatus(unix_wait_status(" + std::to_string(status) + ")))"
                      : "Err(" + os_error_debug(errno) + ")";
  TOV_LOG(kHwcodecTarget, info, "Check hwcodec config, wait result: {}", result);
}

}  // namespace

std::string exit_status_text(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
  // The waits here do not ask for stopped children, so a status that is not a normal exit comes
  // from a signal.
  const int signal = WTERMSIG(wait_status);
  const char* abbreviation = ::sigabbrev_np(signal);
  std::string text = "signal: " + std::to_string(signal);
  if (abbreviation != nullptr) text += " (SIG" + std::string(abbreviation) + ")";
  if (WCOREDUMP(wait_status)) text += " (core dumped)";
  return text;
}

void supervise_hwcodec_check(const std::string& executable, const HwcodecCheckTiming& timing) {
  const std::optional<pid_t> child = spawn_check(executable);
  if (!child) return;
  std::optional<int> status;
  // Sleeps before each query: with the defaults a child gets 30 polls of 1000 ms, about 30
  // seconds, and its end is noticed up to a second late.
  for (int poll = 0; poll < timing.polls && !status; ++poll) {
    std::this_thread::sleep_for(timing.poll_interval);
    status = poll_exit(*child);
  }
  // Kills only when no poll has reaped the child; after reaping, the pid could already belong to
  // another process.
  if (!status && ::kill(*child, SIGKILL) != 0) {
    TOV_LOG(kHwcodecTarget, debug, "{}, {}", os_error_debug(errno),
            ipc::call_place(kHwcodecTarget));
  }
  // Gives a killed child time to end before the next query; the pause is also taken when the child
  // had ended by itself.
  std::this_thread::sleep_for(timing.pause_after_kill);
  if (status) return log_exit(*status);
  wait_for_late_child(*child);
}

void run_hwcodec_check_child() {
  const auto executable = platform::current_executable_path();
  if (!executable || !ends_in_file_name(*executable)) return;
  supervise_hwcodec_check(executable->string());
}

void start_hwcodec_check() {
  // Both conditions are tested before the once flag, so a call turned away here leaves a later
  // call able to start the check.
  if (tov_common::config::lookup_option("enable-hwcodec") == "N") return;
  if (grablo::common::hwcodec::hwcodec_config_received()) return;
  static std::once_flag check_once;
  std::call_once(check_once, [] {
    // An exception leaving call_once would keep the flag unset; caught inside, a failed thread
    // start uses up the one attempt.
    try {
      std::thread(run_hwcodec_check_child).detach();
    } catch (const std::system_error& failure) {
      TOV_LOG(kHwcodecTarget, err, "Failed to start the hwcodec check thread: {}", failure.what());
    }
  });
}

}  // namespace libkestrio::server
