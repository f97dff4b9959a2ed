#pragma once
// Executable paths of this process and of other processes.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace libkestrio::platform {

// The running executable's path as the system reports it; none when it cannot tell.
std::optional<std::filesystem::path> current_executable_path();

// The executable of a process (its /proc/<pid>/exe link); none when it cannot be read.
std::optional<std::string> process_executable_path(pid_t pid);

// The absolute path with every link, "." and ".." resolved, or the system error's text.
std::variant<std::filesystem::path, std::string> canonical_path(const std::filesystem::path& path);

}  // namespace libkestrio::platform
