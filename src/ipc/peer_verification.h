#pragma once
// Who may talk to a protected endpoint: root or the console's user, running this program's
// executable (or, on "_service", its sibling named after the application or "service").
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "ipc/console_owner.h"

namespace libkestrio::ipc {

struct PeerRules {
  ConsoleOwner console;
  // The executable peers must run; none means the running one.
  std::optional<std::filesystem::path> executable;
};

// Equal component by component, or the same file (device and inode, links followed).
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the two canonical executables lie in one directory with names that are, ignoring
// ASCII case, the application name or "service".
bool is_sibling_executable(const std::filesystem::path& peer, const std::filesystem::path& own);

// The executable rule for a peer process; the error text when it fails.
std::optional<std::string> check_peer_executable(std::optional<std::int32_t> peer_pid,
                                                 const std::string& postfix,
                                                 bool allow_sibling, const PeerRules& rules);

// Verifies the peer of an accepted socket on a protected postfix and logs a rejection.
bool verify_peer(int socket_fd, const std::string& postfix, const PeerRules& rules);

// After a rejection: arms the summaries of the rejections left out, written when their window
// ends.
void schedule_rejection_summaries(const boost::asio::any_io_executor& executor,
                                  const std::string& postfix);

}  // namespace libkestrio::ipc
