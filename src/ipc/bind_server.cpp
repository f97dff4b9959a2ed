/*
 * Sets up a listening socket in steps whose order matters. The directory is prepared first and
 * kept open, so that later steps can reach its entries through the descriptor. Probes then decide
 * whether old entries may be removed; those of a running server stay, and binding fails on its
 * existing socket. After the bind the directory is compared again, the socket's mode is set and
 * the pid file is written last.
 */
#include "ipc/bind_server.h"

#include <fcntl.h>
#include <spdlog/fmt/fmt.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <boost/asio/this_coro.hpp>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/paths.h"
#include "ipc/pid_file.h"
#include "ipc/postfix.h"
#include "ipc/server_probe.h"
#include "ipc/socket_dir.h"
#include "ipc/system_error_text.h"
#include "platform/macos/process_table.h"

namespace libkestrio::ipc {
namespace {

namespace asio = boost::asio;
using asio::local::stream_protocol;

constexpr int kListenBacklog = 1024;

// Whether the pid file names a live process of the same name that answers as a server.
asio::awaitable<bool> pid_file_says_running(const SocketDir& dir, const std::string& pid_entry,
                                            const std::string& postfix) {
  const auto pid = read_pid_file(dir.fd.get(), pid_entry);
  if (!pid) co_return false;
  // The recorded pid may since have passed to an unrelated process, so its name must match this
  // process's own before the probe is tried.
  const auto recorded = platform::process_name(*pid);
  const auto own = platform::process_name(getpid());
  if (!recorded || !own || *recorded != *own) co_return false;
  co_return co_await probe_running_server(postfix);
}

// A listening, non-blocking, close-on-exec socket bound to the path.
std::variant<UniqueFd, std::string> listen_at(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The system would end the path at the NUL and bind somewhere other than the path that was
  // checked.
  if (path.find('\0') != std::string::npos) return std::string("path holds a NUL byte");
  // One byte must remain for the closing NUL, which the zeroed struct provides. Where the field
  // has 104 bytes, as on macOS, 103 is the longest path.
  if (path.size() >= sizeof(address.sun_path)) return std::string("path too long for a socket address");
  std::memcpy(address.sun_path, path.data(), path.size());
  // Setting the flags at creation leaves no moment in which a child started by another thread
  // could inherit the descriptor.
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return system_error_text();
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd.get(), kListenBacklog) != 0) {
    return system_error_text();
  }
  return fd;
}

// Sets the socket entry's mode through the checked directory; it must be a socket.
std::optional<std::string> set_socket_mode(int dir_fd, const std::string& entry, mode_t mode) {
  struct stat status {};
  // Looks at the entry itself, so a symbolic link fails the socket test even when it points to a
  // socket.
  if (fstatat(dir_fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return system_error_text();
  if (!S_ISSOCK(status.st_mode)) return std::string("socket entry is not a socket");
  int rc = 0;
  do {
    rc = fchmodat(dir_fd, entry.c_str(), mode, 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return system_error_text();
  return std::nullopt;
}

// Removes the socket file just bound at the path, when the entry there is still that file.
void remove_bound_socket(const std::string& parent, const std::string& entry,
                         const struct stat& bound) {
  // The parent is opened again by path, since that is where the bind put the socket, and not
  // through the directory checked earlier.
  const UniqueFd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat now {};
  if (!dir.valid() || fstatat(dir.get(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Device and inode together identify the file, so another socket placed under the same name
  // meanwhile is left alone.
  if (S_ISSOCK(now.st_mode) && now.st_dev == bound.st_dev && now.st_ino == bound.st_ino) {
    unlinkat(dir.get(), entry.c_str(), 0);
  }
}

IpcError start_failure(const std::string& postfix, const std::string& path, std::string error) {
  TOV_LOG(kIpcTarget, err, "Failed to start ipc{} server at path {}: {}", postfix, path, error);
  return IpcError{std::move(error)};
}

}  // namespace

asio::awaitable<std::variant<Listener, IpcError>> bind_server(std::string postfix) {
  const std::string path = tov_common::config::ipc_socket_path(postfix);
  const std::filesystem::path socket_path(path);
  const std::string parent = socket_path.parent_path().string();
  if (path.empty() || parent.empty() || !socket_path.has_filename()) {
    co_return IpcError{fmt::format("invalid ipc path: {}", path)};
  }
  auto prepared = prepare_socket_dir(postfix, parent);
  if (auto* error = std::get_if<IpcError>(&prepared)) co_return std::move(*error);
  SocketDir& dir = std::get<SocketDir>(prepared);

  // Must equal the last component of the path: the bind goes by the path, while the mode change
  // and the removals use this name inside the directory.
  const std::string entry = "ipc" + postfix;
  const std::string pid_entry = entry + ".pid";
  const std::string pid_path = path + ".pid";
  bool running = co_await pid_file_says_running(dir, pid_entry, postfix);
  // A missing or outdated pid file does not prove that no server runs, so the endpoint is probed
  // directly before anything is deleted.
  if (!running) running = co_await probe_running_server(postfix);
  if (!running) {
    // A failure here is only logged; if the old socket is still there, the bind below reports it.
    if (auto error = scrub_socket_dir(dir.fd.get(), parent, entry)) {
      TOV_LOG(kIpcFsTarget, debug,
              "Failed to remove stale ipc socket via secure parent fd: postfix={}, err={}", postfix,
              error->text);
    }
    // With this flag set the pid file is removed as well, and a failed removal ends the start
    // instead of being logged.
    if (dir.corrected) {
      for (const std::string& name : {entry, pid_entry}) {
        if (auto error = scrub_socket_dir(dir.fd.get(), parent, name)) co_return std::move(*error);
      }
    }
  }

  auto listening = listen_at(path);
  if (auto* error = std::get_if<std::string>(&listening)) {
    co_return start_failure(postfix, path, std::move(*error));
  }
  UniqueFd listener_fd = std::move(std::get<UniqueFd>(listening));
  struct stat bound {};
  // Records which file the bind created, for the removal below. If this fails, nothing is removed,
  // as the file could not be recognised.
  const bool bound_known = lstat(path.c_str(), &bound) == 0;
  if (!is_same_directory(dir, parent)) {
    // A link was swapped in for the checked directory: the socket is not where it was checked.
    if (bound_known) remove_bound_socket(parent, entry, bound);
    co_return start_failure(
        postfix, path,
        fmt::format("ipc parent dir changed while binding: postfix={}, parent={}", postfix, parent));
  }
  Listener listener(co_await asio::this_coro::executor);
  boost::system::error_code code;
  listener.assign(stream_protocol(), listener_fd.get(), code);
  if (code) co_return start_failure(postfix, path, code.message());
  // The listener owns the descriptor once assign succeeds, so it is let go here to avoid closing
  // it twice. On the error return above, listener_fd still owns and closes it.
  listener_fd.release();

  if (postfix == kServicePostfix) {
    TOV_LOG(kIpcTarget, info, "Started protected ipc service server: postfix={}", postfix);
  } else {
    TOV_LOG(kIpcTarget, info, "Started ipc{} server at path: {}", postfix, path);
  }
  // A protected endpoint lets any user connect because accept_loop verifies its peers; the others
  // rely on the file mode, which admits the owner.
  const mode_t socket_mode = is_protected_postfix(postfix) ? 0666 : 0600;
  if (auto error = set_socket_mode(dir.fd.get(), entry, socket_mode)) {
    TOV_LOG(kIpcTarget, err, "Failed to set permissions on ipc{} socket at path {}: {}", postfix, path,
            *error);
    // The entry is removed so that clients do not find a socket with the wrong mode; the listener
    // closes itself on return.
    unlinkat(dir.fd.get(), entry.c_str(), 0);
    co_return IpcError{std::move(*error)};
  }
  // A failure costs only a warning, since a later start also probes the endpoint without the pid
  // file.
  if (auto error = write_pid_file(dir.fd.get(), pid_entry, pid_path)) {
    TOV_LOG(kIpcFsTarget, warn, "Failed to write pid file for postfix '{}', path='{}', err={}", postfix,
            pid_path, error->text);
  }
  co_return std::move(listener);
}

}  // namespace libkestrio::ipc
