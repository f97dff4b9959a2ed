/*
 * Creates a folder chain from the top down by recursing into the parent first; folders that
 * already exist keep their mode.
 */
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

}  // namespace

bool create_private_directories(const std::filesystem::path& dir) {
  if (dir.empty() || is_folder(dir)) return !dir.empty();
  const auto parent = dir.parent_path();
  // The root is its own parent and a bare relative name has an empty one; both end the recursion.
  if (parent != dir && !parent.empty() && !create_private_directories(parent)) return false;
  // Another process may have created the folder since the first test, and "a/b/" meets the "a/b"
  // its own recursion just made.
  if (::mkdir(dir.c_str(), kPrivateMode) != 0) return errno == EEXIST && is_folder(dir);
  // The umask may have taken bits from the owner too.
  return ::chmod(dir.c_str(), kPrivateMode) == 0;
}

}  // namespace tov_common::config
