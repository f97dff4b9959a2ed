/*
 * Builds a list of processes by walking the numbered directories of /proc. Processes may end
 * during the walk, so each detail is read separately, and only a missing name drops the entry.
 */
#include "platform/macos/process_table.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/macos/executable_path.h"

namespace libkestrio::platform {
namespace {

std::optional<pid_t> pid_of(const std::string& name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be a positive number: "12" passes, while "self" and "12a" are refused.
  if (error != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::vector<std::string> read_arguments(const std::string& dir) {
  // Arguments are separated by zero bytes, so an empty one is kept; an unreadable or empty file
  // gives an empty list.
  std::ifstream file(dir + "/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(file, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

}  // namespace

std::optional<std::string> process_name(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(file, name)) return std::nullopt;
  return name;
}

std::vector<ProcessInfo> read_process_table() {
  std::vector<ProcessInfo> table;
  std::error_code code;
  // If /proc cannot be opened, code is set and the loop does not run.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", code)) {
    const auto pid = pid_of(entry.path().filename().string());
    if (!pid) continue;
    const std::string dir = entry.path().string();
    auto name = process_name(*pid);
    if (!name) continue;
    ProcessInfo info{*pid, std::move(*name), read_arguments(dir), process_executable_path(*pid),
                     std::nullopt};
    struct stat status {};
    // The owner of the process's directory stands for the owner of the process; it stays absent
    // when stat fails.
    if (stat(dir.c_str(), &status) == 0) info.owner_uid = status.st_uid;
    table.push_back(std::move(info));
  }
  return table;
}

}  // namespace libkestrio::platform
