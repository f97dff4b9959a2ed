#pragma once
// Child processes that connect to a socket as some user or through some executable.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace service_test {

// Connects to the socket as the given user (dropping root in the child), sends one SyncConfig
// request and exits 0 when any reply arrived, 1 when the connection closed without one.
pid_t fork_requesting_peer(const std::string& socket_path, std::optional<uid_t> user);

// Runs the program with "30" as its only argument (as for sleep); returns once it runs.
pid_t spawn_program(const std::filesystem::path& program);

}  // namespace service_test
