#pragma once
// The endpoint directory under /tmp: created, owned and moded by the endpoint's class, and
// checked through a handle that never follows a link.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <variant>

#include "ipc/ipc_connection.h"
#include "lib/unique_fd.h"

namespace libkestrio::ipc {

using tov_common::lib::UniqueFd;

struct SocketDir {
  UniqueFd fd;             // the checked directory
  struct stat identity {}; // its device and inode at the check
  bool corrected = false;  // its owner or mode was changed
};

// Opens (creating when missing) and corrects the parent directory of an endpoint's socket.
std::variant<SocketDir, IpcError> prepare_socket_dir(const std::string& postfix,
                                                     const std::string& parent);

// Whether the path still names the checked directory (no link swapped in).
bool is_same_directory(const SocketDir& dir, const std::string& parent);

// Removes one entry of the directory without following a link; a missing entry is no error.
std::optional<IpcError> scrub_socket_dir(int dir_fd, const std::string& parent,
                                         const std::string& entry);

}  // namespace libkestrio::ipc
