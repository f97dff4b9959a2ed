#include "log/owned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "config/trusted_folder.h"

namespace tov_common::log {
namespace {

// A regular file of ours with no other name that could be someone else's file.
bool is_own_regular_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
         status.st_nlink == 1;
}

}  // namespace

int open_own_file(int dir_fd, const std::string& name, const std::filesystem::path& dir,
                  std::vector<std::string>& notices) {
  // Once for what stands at the name, once more for the file made after moving it aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::openat(dir_fd, name.c_str(), kFlags, 0600);
    if (fd >= 0 && is_own_regular_file(fd)) {
      ::fchmod(fd, 0600);  // whatever the umask, and for a file an earlier run left
      return fd;
    }
    if (fd >= 0) {
      ::close(fd);
    } else if (errno == ENOENT) {
      return -1;
    }
    const auto aside = config::move_aside(dir_fd, name);
    if (!aside) return -1;
    notices.push_back(fmt::format("Moved {} aside to {}: it was a link or not a file of ours",
                                  (dir / name).native(), (dir / *aside).native()));
  }
  return -1;
}

}  // namespace tov_common::log
