#pragma once
// The pid file beside an endpoint's socket, opened relative to the checked directory.
#include <sys/types.h>

#include <optional>
#include <string>

#include "ipc/ipc_connection.h"

namespace libkestrio::ipc {

// The process ID the file records; none when it is missing, a link, not a regular file, empty,
// 0 or not a number.
std::optional<pid_t> read_pid_file(int dir_fd, const std::string& entry);

// Writes this process's ID (decimal, no line end) with mode 0600; path is for error texts.
std::optional<IpcError> write_pid_file(int dir_fd, const std::string& entry,
                                       const std::string& path);

}  // namespace libkestrio::ipc
