#include "ipc/socket_dir.h"

#include <fcntl.h>
#include <spdlog/fmt/fmt.h>
#include <unistd.h>

#include <filesystem>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/trusted_folder.h"
#include "ipc/postfix.h"
#include "ipc/system_error_text.h"

namespace libkestrio::ipc {
namespace {

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

IpcError dir_error(const char* what, const std::string& postfix, const std::string& parent,
                   int code = errno) {
  return {fmt::format("{}: postfix={}, parent={}, err={}", what, postfix, parent,
                      system_error_text(code))};
}

// As root, what stands at a protected endpoint's folder path and is not root's own folder (a
// link or a folder any local user may plant in /tmp) is moved aside, which root may do in the
// sticky /tmp, so that the folder is made anew. Where it cannot be moved the checks that follow
// refuse it.
void move_aside_planted_entry(const std::string& postfix, const std::string& parent) {
  if (geteuid() != 0 || !is_protected_postfix(postfix)) return;
  struct stat status {};
  if (lstat(parent.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode) && status.st_uid == 0) return;
  const std::filesystem::path path(parent);
  const UniqueFd above(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above.valid()) return;
  const auto aside = tov_common::config::move_aside(above.get(), path.filename().string());
  if (!aside) return;
  TOV_LOG(kIpcFsTarget, warn,
          "Moved {} aside to {}: it was not root's own folder (owner uid {}), postfix={}", parent,
          (path.parent_path() / *aside).string(), status.st_uid, postfix);
}

std::variant<UniqueFd, IpcError> open_or_create(const std::string& postfix,
                                                const std::string& parent) {
  move_aside_planted_entry(postfix, parent);
  UniqueFd fd(open(parent.c_str(), kOpenDirFlags));
  if (fd.valid()) return fd;
  if (errno != ENOENT) return dir_error("failed to open ipc parent dir (no-follow)", postfix, parent);
  const mode_t mode = is_protected_postfix(postfix) ? 0711 : 0700;
  if (mkdir(parent.c_str(), mode) != 0 && errno != EEXIST) {
    return dir_error("failed to mkdir ipc parent dir", postfix, parent);
  }
  fd = UniqueFd(open(parent.c_str(), kOpenDirFlags));
  if (!fd.valid()) return dir_error("failed to open ipc parent dir (no-follow)", postfix, parent);
  return fd;
}

}  // namespace

std::variant<SocketDir, IpcError> prepare_socket_dir(const std::string& postfix,
                                                     const std::string& parent) {
  if (parent.find('\0') != std::string::npos) {
    return IpcError{fmt::format("invalid ipc path: {}", parent)};
  }
  auto opened = open_or_create(postfix, parent);
  if (auto* error = std::get_if<IpcError>(&opened)) return std::move(*error);
  SocketDir dir{std::move(std::get<UniqueFd>(opened))};
  if (fstat(dir.fd.get(), &dir.identity) != 0) {
    return dir_error("failed to stat ipc parent dir", postfix, parent);
  }
  if (!S_ISDIR(dir.identity.st_mode)) {
    return IpcError{fmt::format("ipc parent is not directory: postfix={}, parent={}", postfix, parent)};
  }
  const bool protected_postfix = is_protected_postfix(postfix);
  const uid_t euid = geteuid();
  if (euid == 0 && dir.identity.st_uid != 0 && protected_postfix) {
    if (fchown(dir.fd.get(), 0, static_cast<gid_t>(-1)) != 0) {
      TOV_LOG(kIpcFsTarget, warn,
              "Failed to chown ipc parent dir, parent={}, postfix={}, expected_uid={}, rc={}, err={}",
              parent, postfix, 0, -1, system_error_text());
    } else if (struct stat again {}; fstat(dir.fd.get(), &again) == 0) {
      dir.identity = again;
      dir.corrected = true;
    }
  }
  if (dir.identity.st_uid != euid) {
    return IpcError{fmt::format("unsafe ipc parent owner, postfix={}, expected uid {}, got {}: {}",
                                postfix, euid, dir.identity.st_uid, parent)};
  }
  const mode_t target = protected_postfix ? 0711 : 0700;
  if ((dir.identity.st_mode & 07777) != target) {
    if (fchmod(dir.fd.get(), target) != 0) {
      return dir_error("failed to chmod ipc parent dir", postfix, parent);
    }
    dir.corrected = true;
  }
  return dir;
}

bool is_same_directory(const SocketDir& dir, const std::string& parent) {
  struct stat now {};
  return lstat(parent.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
         now.st_dev == dir.identity.st_dev && now.st_ino == dir.identity.st_ino;
}

std::optional<IpcError> scrub_socket_dir(int dir_fd, const std::string& parent,
                                         const std::string& entry) {
  if (entry.find('/') != std::string::npos) {
    return IpcError{fmt::format("invalid ipc parent entry name (contains '/'): parent={}, entry={}",
                                parent, entry)};
  }
  if (entry.find('\0') != std::string::npos) {
    return IpcError{fmt::format("invalid ipc parent entry name: parent={}, entry={}, err={}", parent,
                                entry, system_error_text(EINVAL))};
  }
  struct stat status {};
  if (fstatat(dir_fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return IpcError{fmt::format(
        "failed to stat preexisting ipc parent dir entry by fd: parent={}, entry={}, err={}", parent,
        entry, system_error_text())};
  }
  const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
  if (unlinkat(dir_fd, entry.c_str(), flags) != 0 && errno != ENOENT) {
    return IpcError{fmt::format(
        "failed to remove preexisting ipc parent dir entry by fd: parent={}, entry={}, err={}",
        parent, entry, system_error_text())};
  }
  return std::nullopt;
}

}  // namespace libkestrio::ipc
