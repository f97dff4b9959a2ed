/*
 * Sweeps a folder for leftover temporary files. A name is split at its last dot: the front goes to
 * the caller's filter, and the back must hold a process id. A regular file owned by the effective
 * user is then unlinked when that process is gone or its last change is over a minute ago.
 */
#include "config/stale_temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <regex>

#include "config/folder_entries.h"

namespace tov_common::config {
namespace {

constexpr auto kMaximumAge = std::chrono::minutes(1);

// The writer's process id of a temporary extension "<pid>_<thread>_<nanoseconds>".
std::optional<pid_t> writer_pid(const std::string& extension) {
  static const std::regex pattern(R"((\d{1,10})_\d+_\d+)");
  std::smatch match;
  if (!std::regex_match(extension, match, pattern)) return std::nullopt;
  return static_cast<pid_t>(std::stoll(match[1].str()));
}

// Signal 0 only tests for existence; an error such as EPERM means the process is there. Zero and
// negative ids address process groups, so they are kept from kill.
bool process_is_gone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

bool is_old(const struct stat& status) {
  const auto modified = std::chrono::system_clock::from_time_t(status.st_mtime);
  return std::chrono::system_clock::now() - modified > kMaximumAge;
}

}  // namespace

void remove_stale_temporaries(int dir_fd,
                              const std::function<bool(const std::string&)>& is_record_name) {
  for (const std::string& name : folder_entries(dir_fd)) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !is_record_name(name.substr(0, dot))) continue;
    const auto pid = writer_pid(name.substr(dot + 1));
    struct stat status {};
    // A symbolic link is examined itself, not its target, and fails the regular-file test.
    if (!pid || ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    if (process_is_gone(*pid) || is_old(status)) ::unlinkat(dir_fd, name.c_str(), 0);
  }
}

}  // namespace tov_common::config
