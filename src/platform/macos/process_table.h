#pragma once
// A snapshot of the system's processes.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace libkestrio::platform {

struct ProcessInfo {
  pid_t pid = 0;
  std::string name;
  std::vector<std::string> arguments;  // the program first
  std::optional<std::string> executable;
  std::optional<std::uint32_t> owner_uid;
};

using ProcessTableReader = std::function<std::vector<ProcessInfo>()>;

// Every process listed in /proc that can still be read.
std::vector<ProcessInfo> read_process_table();

// The name of one process (its comm); none when it is gone.
std::optional<std::string> process_name(pid_t pid);

}  // namespace libkestrio::platform
