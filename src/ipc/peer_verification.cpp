#include "ipc/peer_verification.h"

#include <spdlog/fmt/fmt.h>
#include <sys/stat.h>

#include <cctype>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/paths.h"
#include "ipc/log_values.h"
#include "ipc/mismatch_limiter.h"
#include "ipc/postfix.h"
#include "ipc/rejection_limiter.h"
#include "ipc/window_summary.h"
#include "platform/macos/executable_path.h"
#include "platform/macos/peer_credentials.h"

namespace libkestrio::ipc {
namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool is_allowed_name(const std::filesystem::path& path, const std::string& app_name) {
  if (!path.has_filename()) return false;
  const std::string name = ascii_lower(path.filename().string());
  return name == app_name || name == "service";
}

bool passes_user_rule(std::optional<std::uint32_t> peer_uid,
                      std::optional<std::uint32_t> active_uid) {
  if (!peer_uid) return false;
  const std::uint32_t expected = *peer_uid == 0 ? 0 : active_uid.value_or(0);
  return *peer_uid == expected;
}

void log_user_rejection(const std::string& postfix, std::optional<std::uint32_t> peer_uid,
                        std::optional<std::uint32_t> active_uid) {
  const auto left_out = rejection_limiter().admit(RejectionLimiter::Clock::now());
  if (!left_out) return;
  if (*left_out > 0) {
    TOV_LOG(kIpcAuthTarget, warn,
            "Rejected unauthorized connection on protected service-scoped IPC channel: postfix={}, "
            "peer_uid={}, active_uid={} (suppressed {} similar events)",
            postfix, optional_text(peer_uid), optional_text(active_uid), *left_out);
  } else {
    TOV_LOG(kIpcAuthTarget, warn,
            "Rejected unauthorized connection on protected service-scoped IPC channel: postfix={}, "
            "peer_uid={}, active_uid={}",
            postfix, optional_text(peer_uid), optional_text(active_uid));
  }
}

// Who was refused: the user and the executable, which stay the same over a flood of
// connections while the process ids change.
std::string peer_identity(const platform::PeerCredentials& peer) {
  const auto executable = peer.pid ? platform::process_executable_path(*peer.pid) : std::nullopt;
  return optional_text(peer.uid) + " " + executable.value_or("<unknown executable>");
}

void log_executable_rejection(const std::string& postfix, const platform::PeerCredentials& peer,
                              const std::string& error) {
  const auto left_out =
      mismatch_limiter().admit(peer_identity(peer), MismatchLimiter::Clock::now());
  if (!left_out) return;
  const std::string line = fmt::format(
      "Rejected unauthorized connection on protected service-scoped IPC channel due to "
      "executable mismatch: postfix={}, peer_pid={}, err={}",
      postfix, optional_text(peer.pid), error);
  if (*left_out > 0) {
    TOV_LOG(kIpcAuthTarget, warn, "{} (suppressed {} similar events)", line, *left_out);
  } else {
    TOV_LOG(kIpcAuthTarget, warn, "{}", line);
  }
}

}  // namespace

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool is_sibling_executable(const std::filesystem::path& peer, const std::filesystem::path& own) {
  if (!peer.has_parent_path() || !own.has_parent_path() ||
      !paths_equal(peer.parent_path(), own.parent_path())) {
    return false;
  }
  const std::string app_name = ascii_lower(tov_common::config::app_name());
  return is_allowed_name(peer, app_name) && is_allowed_name(own, app_name);
}

std::optional<std::string> check_peer_executable(std::optional<std::int32_t> peer_pid,
                                                 const std::string& postfix, bool allow_sibling,
                                                 const PeerRules& rules) {
  if (!peer_pid) return fmt::format("Failed to resolve peer pid on ipc channel '{}'", postfix);
  const auto peer_path = platform::process_executable_path(*peer_pid);
  if (!peer_path) return fmt::format("Failed to query peer process path from pid {}", *peer_pid);
  const auto peer = platform::canonical_path(*peer_path);
  if (const auto* error = std::get_if<std::string>(&peer)) {
    return fmt::format("Failed to canonicalize peer executable path '{}': {}", *peer_path, *error);
  }
  const auto current_path = rules.executable ? rules.executable : platform::current_executable_path();
  if (!current_path) {
    return fmt::format("Failed to resolve current executable path: {}", "no executable path");
  }
  const auto current = platform::canonical_path(*current_path);
  if (const auto* error = std::get_if<std::string>(&current)) {
    return fmt::format("Failed to canonicalize current executable path '{}': {}",
                       current_path->string(), *error);
  }
  const auto& peer_canonical = std::get<std::filesystem::path>(peer);
  const auto& current_canonical = std::get<std::filesystem::path>(current);
  if (paths_equal(peer_canonical, current_canonical)) return std::nullopt;
  if (allow_sibling && is_sibling_executable(peer_canonical, current_canonical)) return std::nullopt;
  return fmt::format(
      "Peer executable path mismatch on ipc channel '{}': peer_pid={}, peer_exe='{}', "
      "current_exe='{}'",
      postfix, *peer_pid, peer_canonical.string(), current_canonical.string());
}

void schedule_rejection_summaries(const boost::asio::any_io_executor& executor,
                                  const std::string& postfix) {
  schedule_window_summary(executor, rejection_limiter(), [postfix](std::uint64_t left_out) {
    TOV_LOG(kIpcAuthTarget, warn,
            "Rejected unauthorized connection on protected service-scoped IPC channel: postfix={} "
            "(suppressed {} similar events)",
            postfix, left_out);
  });
  schedule_window_summary(executor, mismatch_limiter().window(), [postfix](std::uint64_t left_out) {
    TOV_LOG(kIpcAuthTarget, warn,
            "Rejected unauthorized connection on protected service-scoped IPC channel due to "
            "executable mismatch: postfix={} (suppressed {} similar events)",
            postfix, left_out);
  });
}

bool verify_peer(int socket_fd, const std::string& postfix, const PeerRules& rules) {
  const platform::PeerCredentials peer = platform::peer_credentials(socket_fd);
  const auto active_uid = rules.console.uid();
  if (!passes_user_rule(peer.uid, active_uid)) {
    log_user_rejection(postfix, peer.uid, active_uid);
    return false;
  }
  if (auto error = check_peer_executable(peer.pid, postfix, postfix == kServicePostfix, rules)) {
    log_executable_rejection(postfix, peer, *error);
    return false;
  }
  return true;
}

}  // namespace libkestrio::ipc
