/*
 * Opens or creates the folder for an endpoint's socket and checks it through its descriptor, so
 * owner and mode are judged on the folder that was opened, even if the path changes later.
 * prepare_socket_dir gets the descriptor from open_or_create, which leaves protected endpoints
 * started by root to install_root_folder, then requires the effective user as owner and sets the
 * mode. The returned SocketDir carries the device and inode that is_same_directory compares with
 * the path. scrub_socket_dir removes one entry relative to a folder descriptor.
 */
#include "ipc/socket_dir.h"

#include <fcntl.h>
#include <spdlog/fmt/fmt.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/trusted_folder.h"
#include "ipc/postfix.h"
#include "ipc/system_error_text.h"

namespace libkestrio::ipc {
namespace {

// O_NOFOLLOW refuses a link as the last path component and O_DIRECTORY anything that is not a
// folder; O_CLOEXEC keeps the descriptor out of programs started later.
constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The default argument reads errno at the call, before formatting can change it. Callers that
// clean up first must save the code and pass it.
IpcError dir_error(const char* what, const std::string& postfix, const std::string& parent,
                   int code = errno) {
  return {fmt::format("{}: postfix={}, parent={}, err={}", what, postfix, parent,
                      system_error_text(code))};
}

constexpr int kInstallAttempts = 16;

// A new empty folder of ours beside the endpoint's, under the name a moved-aside entry gets.
std::optional<std::string> make_private_folder(int above_fd, const std::string& name) {
  for (int attempt = 0; attempt < kInstallAttempts; ++attempt) {
    std::string made = tov_common::config::untrusted_name(name);
    if (mkdirat(above_fd, made.c_str(), 0700) == 0) return made;
    // Only a name already taken is worth another try; other errors would come back.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// As root, what stands at a protected endpoint's folder path and is not root's own folder (a
// link, file, FIFO or folder any local user may plant in the sticky /tmp, again and again) is
// replaced in one step: a private folder is made beside it and exchanged with it, so the
// planted entry ends under the moved-aside name; a free path takes the folder by a rename that
// replaces nothing. An attempt fails only when the path changed between two calls, so a few
// suffice.
std::variant<UniqueFd, IpcError> install_root_folder(const std::string& postfix,
                                                     const std::string& parent) {
  const std::filesystem::path path(parent);
  const std::string name = path.filename().string();
  const std::string above_path = path.parent_path().string();
  // The calls below work relative to this descriptor, so they stay in the same parent folder even
  // if its path is changed meanwhile.
  const UniqueFd above(open(above_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above.valid()) return dir_error("failed to open ipc parent dir (no-follow)", postfix, parent);
  int failure = EBUSY;
  for (int attempt = 0; attempt < kInstallAttempts; ++attempt) {
    UniqueFd fd(openat(above.get(), name.c_str(), kOpenDirFlags));
    struct stat status {};
    // A folder root already owns is used as it is; its mode is corrected later in
    // prepare_socket_dir.
    if (fd.valid() && fstat(fd.get(), &status) == 0 && status.st_uid == 0) return fd;
    const auto made = make_private_folder(above.get(), name);
    if (!made) return dir_error("failed to mkdir ipc parent dir", postfix, parent);
    fd = UniqueFd(openat(above.get(), made->c_str(), kOpenDirFlags));
    // The umask can take bits from the mode given to mkdirat, so the final mode is set on the
    // descriptor, before the folder appears under the endpoint's name.
    if (!fd.valid() || fchmod(fd.get(), 0711) != 0) {
      // Saved first because unlinkat may overwrite errno.
      failure = errno;
      unlinkat(above.get(), made->c_str(), AT_REMOVEDIR);
      return dir_error("failed to mkdir ipc parent dir", postfix, parent, failure);
    }
    // A descriptor follows the folder and not its name, so after the exchange fd refers to what
    // now stands at the endpoint's path, and the made name refers to what stood there before.
    if (renameat2(above.get(), made->c_str(), above.get(), name.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat planted {};
      fstatat(above.get(), made->c_str(), &planted, AT_SYMLINK_NOFOLLOW);
      // The second exchange puts root's other folder back, and the next attempt opens it and
      // returns it.
      if (S_ISDIR(planted.st_mode) && planted.st_uid == 0) {
        // Another start of root's put its folder there meanwhile: that one is kept.
        renameat2(above.get(), made->c_str(), above.get(), name.c_str(), RENAME_EXCHANGE);
      } else {
        TOV_LOG(kIpcFsTarget, warn,
                "Moved {} aside to {}: it was not root's own folder (owner uid {}), postfix={}",
                parent, (path.parent_path() / *made).string(), planted.st_uid, postfix);
        return fd;
      }
    } else if (errno == ENOENT &&
               renameat2(above.get(), made->c_str(), above.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
      return fd;
    }
    failure = errno;
    // AT_REMOVEDIR removes an empty folder only, so nothing with contents is lost here.
    unlinkat(above.get(), made->c_str(), AT_REMOVEDIR);
  }
  return dir_error("failed to open ipc parent dir (no-follow)", postfix, parent, failure);
}

std::variant<UniqueFd, IpcError> open_or_create(const std::string& postfix,
                                                const std::string& parent) {
  if (geteuid() == 0 && is_protected_postfix(postfix)) return install_root_folder(postfix, parent);
  UniqueFd fd(open(parent.c_str(), kOpenDirFlags));
  if (fd.valid()) return fd;
  // Only a missing folder is created. A link or a file at the path gives another error and is
  // refused.
  if (errno != ENOENT) return dir_error("failed to open ipc parent dir (no-follow)", postfix, parent);
  const mode_t mode = is_protected_postfix(postfix) ? 0711 : 0700;
  // EEXIST means that another process created the entry after the first open; the open below then
  // applies the same flags to it.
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
  // c_str() would end at the NUL, so the system would open a shorter path than the one named in
  // the messages.
  if (parent.find('\0') != std::string::npos) {
    return IpcError{fmt::format("invalid ipc path: {}", parent)};
  }
  auto opened = open_or_create(postfix, parent);
  if (auto* error = std::get_if<IpcError>(&opened)) return std::move(*error);
  SocketDir dir{std::move(std::get<UniqueFd>(opened))};
  // Taken from the descriptor, so the identity belongs to the opened folder and not to whatever
  // the path names by now.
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
  // Checked before the mode is touched, so another user's folder is refused unchanged. A failed
  // chown above also ends here.
  if (dir.identity.st_uid != euid) {
    return IpcError{fmt::format("unsafe ipc parent owner, postfix={}, expected uid {}, got {}: {}",
                                postfix, euid, dir.identity.st_uid, parent)};
  }
  // 0711 lets other users reach a socket by its name without listing the folder; 0700 keeps them
  // out.
  const mode_t target = protected_postfix ? 0711 : 0700;
  // The mask includes the setuid, setgid and sticky bits, so 01711 is reset to 0711. It also
  // catches a umask: 077 turns a requested 0711 into 0700. The stored identity keeps the mode from
  // before the change.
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
  // lstat does not follow a link, so a link put at the path fails the test even when it leads to
  // the same folder.
  return lstat(parent.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
         now.st_dev == dir.identity.st_dev && now.st_ino == dir.identity.st_ino;
}

std::optional<IpcError> scrub_socket_dir(int dir_fd, const std::string& parent,
                                         const std::string& entry) {
  // A slash would let the name lead into another folder than the one behind dir_fd.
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
    // Nothing to remove counts as success, so the call can be repeated.
    if (errno == ENOENT) return std::nullopt;
    return IpcError{fmt::format(
        "failed to stat preexisting ipc parent dir entry by fd: parent={}, entry={}, err={}", parent,
        entry, system_error_text())};
  }
  // unlinkat needs this flag for a folder and then takes only an empty one; a folder with contents
  // is returned as an error. A link is removed itself, not its target.
  const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
  if (unlinkat(dir_fd, entry.c_str(), flags) != 0 && errno != ENOENT) {
    return IpcError{fmt::format(
        "failed to remove preexisting ipc parent dir entry by fd: parent={}, entry={}, err={}",
        parent, entry, system_error_text())};
  }
  return std::nullopt;
}

}  // namespace libkestrio::ipc
