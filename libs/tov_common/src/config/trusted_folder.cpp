#include "config/trusted_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

namespace tov_common::config {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::filesystem::path without_trailing_slash(std::filesystem::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

bool is_within(const std::filesystem::path& dir, const std::filesystem::path& base) {
  const auto relative = dir.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

// Why an entry that could not be opened as a folder of ours is not trusted ("it belongs to uid
// 1001"); none when it cannot be examined either, or is a folder of ours after all.
using Distrust = std::string;

std::optional<Distrust> distrust_of(int parent, const std::string& name) {
  struct stat status {};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(status.st_mode)) return Distrust("it is a link");
  if (!S_ISDIR(status.st_mode)) return Distrust("it is not a folder");
  if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    return fmt::format("it belongs to uid {}", status.st_uid);
  }
  return std::nullopt;
}

// Why a folder from the root to base may not be trusted: another owner than root or us, or a
// mode that lets others rename what it holds (a sticky bit keeps their hands off ours).
std::optional<std::string> base_refusal(const std::filesystem::path& walked, int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
    return fmt::format("Refusing folder {}: it belongs to uid {}, not to uid {} or root",
                       walked.native(), status.st_uid, ::geteuid());
  }
  if ((status.st_mode & kOthersWrite) != 0 && (status.st_mode & S_ISVTX) == 0) {
    return fmt::format("Refusing folder {}: its mode {:04o} lets other users write it",
                       walked.native(), status.st_mode & 07777);
  }
  return std::nullopt;
}

// Opens the folders from the root to base, each root's or ours and writable by no one else.
// Links on the way are resolved first and then followed no more: what matters is who may
// rename the folders that really hold base, not those a link is named in.
TrustedFolder open_base(const std::filesystem::path& base) {
  TrustedFolder out;
  std::error_code error;
  const auto real = std::filesystem::canonical(base.empty() ? "." : base, error);
  if (error) return out;
  lib::UniqueFd fd(::open("/", kFolderFlags));
  std::filesystem::path walked = real.root_path();
  if (fd.valid()) out.refusal = base_refusal(walked, fd.get());
  for (const auto& part : real.relative_path()) {
    if (!fd.valid() || out.refusal) return out;
    walked /= part;
    fd = lib::UniqueFd(::openat(fd.get(), part.c_str(), kFolderFlags));
    if (fd.valid()) out.refusal = base_refusal(walked, fd.get());
  }
  if (!out.refusal) out.fd = std::move(fd);
  return out;
}

// Opens the folder of ours called name inside parent, moving aside what stands there in its
// place; false with out.refusal set when that cannot be done, false alone when it is missing
// (and not to be made) or cannot be had.
bool open_child(int parent, const std::string& name, const std::filesystem::path& path, bool create,
                TrustedFolder& out, lib::UniqueFd& child) {
  bool made = false;
  // Once for what stands there, once for what was made after moving it aside.
  for (int attempt = 0; attempt < 3; ++attempt) {
    child = lib::UniqueFd(::openat(parent, name.c_str(), kFolderFlags));
    const int open_errno = errno;
    std::optional<Distrust> distrust;
    if (child.valid()) {
      struct stat status {};
      if (::fstat(child.get(), &status) != 0) return false;
      if (status.st_uid == ::geteuid()) {
        if (made) {
          // 0700 whatever the umask, which may have taken bits from the owner too.
          ::fchmod(child.get(), kPrivateMode);
        } else if ((status.st_mode & kOthersWrite) != 0 &&
                   ::fchmod(child.get(), kPrivateMode) == 0) {
          out.notices.push_back(fmt::format(
              "Folder {} was writable by other users; its mode is now 0700", path.native()));
        }
        return true;
      }
      // Root's own folder is trusted as long as no one else may write it.
      if (status.st_uid == 0 && (status.st_mode & kOthersWrite) == 0) return true;
      child.reset();
      distrust = status.st_uid == 0 ? Distrust("others may write it")
                                    : fmt::format("it belongs to uid {}", status.st_uid);
    } else if (open_errno == ENOENT) {
      if (!create) return false;
      if (::mkdirat(parent, name.c_str(), kPrivateMode) != 0 && errno != EEXIST) return false;
      made = true;
      continue;
    } else {
      distrust = distrust_of(parent, name);
      if (!distrust) return false;
    }
    const auto aside = move_aside(parent, name);
    if (!aside) {
      out.refusal = fmt::format("Refusing folder {}: {} and it cannot be moved aside: {}",
                                path.native(), *distrust, std::strerror(errno));
      return false;
    }
    out.notices.push_back(fmt::format("Moved {} aside to {}: {}", path.native(),
                                      (path.parent_path() / *aside).native(), *distrust));
  }
  return false;
}

}  // namespace

TrustedFolder open_trusted_folder(const std::filesystem::path& dir,
                                  const std::filesystem::path& home, bool create) {
  const auto folder = without_trailing_slash(dir);
  auto base = without_trailing_slash(home);
  if (base.empty() || !is_within(folder, base)) base = folder.parent_path();
  TrustedFolder out = open_base(base);
  if (!out.fd.valid()) return out;
  std::filesystem::path walked = base;
  for (const auto& part : folder.lexically_relative(base)) {
    if (part == ".") continue;
    walked /= part;
    lib::UniqueFd child;
    if (!open_child(out.fd.get(), part.string(), walked, create, out, child)) {
      out.fd.reset();
      return out;
    }
    out.fd = std::move(child);
  }
  return out;
}

bool is_trusted_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
         (status.st_uid == ::geteuid() || status.st_uid == 0) &&
         (status.st_mode & kOthersWrite) == 0;
}

std::string untrusted_name(const std::string& name) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return fmt::format("{}.untrusted-{}", name, nanos);
}

std::optional<std::string> move_aside(int dir_fd, const std::string& name) {
  for (;;) {
    const std::string aside = untrusted_name(name);
#ifdef RENAME_NOREPLACE
    const int rc = ::renameat2(dir_fd, name.c_str(), dir_fd, aside.c_str(), RENAME_NOREPLACE);
#else
    const int rc = ::renameat(dir_fd, name.c_str(), dir_fd, aside.c_str());
#endif
    if (rc == 0) return aside;
    if (errno != EEXIST) return std::nullopt;
  }
}

}  // namespace tov_common::config
