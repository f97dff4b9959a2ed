/*
 * Lists the names in a folder that is already open, working from its descriptor.
 */
#include "config/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace tov_common::config {

std::vector<std::string> folder_entries(int dir_fd) {
  std::vector<std::string> names;
  // Opening "." gives a separate read position, which dup would share with dir_fd. After fdopendir
  // succeeds the stream owns fd, and closedir closes it.
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

}  // namespace tov_common::config
