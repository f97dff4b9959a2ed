#include "config/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tov_common::config {
namespace {

constexpr mode_t kPrivateMode = 0700;

bool is_folder(const std::filesystem::path& dir) {
  struct stat status {};
  return ::stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Tightens one folder of ours that group or others may write; true when it did.
bool tighten(const std::filesystem::path& dir) {
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  return ::chmod(dir.c_str(), kPrivateMode) == 0;
}

bool is_below(const std::filesystem::path& dir, const std::filesystem::path& home) {
  if (home.empty()) return false;
  const auto relative = dir.lexically_normal().lexically_relative(home.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

bool create_private_directories(const std::filesystem::path& dir) {
  if (dir.empty() || is_folder(dir)) return !dir.empty();
  const auto parent = dir.parent_path();
  if (parent != dir && !parent.empty() && !create_private_directories(parent)) return false;
  if (::mkdir(dir.c_str(), kPrivateMode) != 0) return errno == EEXIST && is_folder(dir);
  // The umask may have taken bits from the owner too.
  return ::chmod(dir.c_str(), kPrivateMode) == 0;
}

std::vector<std::filesystem::path> tighten_private_directories(const std::filesystem::path& dir,
                                                               const std::filesystem::path& home) {
  std::vector<std::filesystem::path> tightened;
  auto folder = dir.lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  if (tighten(folder)) tightened.push_back(folder);
  for (folder = folder.parent_path(); is_below(folder, home); folder = folder.parent_path()) {
    if (tighten(folder)) tightened.push_back(folder);
  }
  return tightened;
}

}  // namespace tov_common::config
