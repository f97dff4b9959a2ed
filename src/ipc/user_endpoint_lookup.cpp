/*
 * Picks a uid by scanning the process table for other processes that run this same executable with
 * "--server" as their first argument, and collecting their owners. The console user decides when
 * there is no such process, or when several owners remain and that user is among them. The
 * thread-local switch is only stored here; find_server_user does not consult it.
 */
#include "ipc/user_endpoint_lookup.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/macos/executable_path.h"

namespace libkestrio::ipc {
namespace {

thread_local bool lookup_switch = false;

}  // namespace

void set_user_endpoint_lookup(bool on) { lookup_switch = on; }
bool user_endpoint_lookup() { return lookup_switch; }

std::variant<std::uint32_t, std::string> find_server_user(const UserEndpointSources& sources) {
  const auto executable = platform::current_executable_path();
  if (!executable) return std::string("cannot read the current executable path");
  const auto own = platform::canonical_path(*executable);
  if (const auto* error = std::get_if<std::string>(&own)) return *error;
  const auto& own_path = std::get<std::filesystem::path>(own);

  const pid_t self = getpid();
  std::vector<std::uint32_t> users;
  for (const platform::ProcessInfo& process : sources.processes()) {
    if (process.pid == self || process.arguments.size() < 2 || process.arguments[1] != "--server" ||
        !process.executable) {
      continue;
    }
    // Both paths go through canonical_path, so they compare in the same form. A failure here skips
    // the process, while a failure for our own path ends the lookup.
    const auto canonical = platform::canonical_path(*process.executable);
    const auto* path = std::get_if<std::filesystem::path>(&canonical);
    if (path == nullptr || *path != own_path) continue;
    if (!process.owner_uid) return std::string("Failed to read --server process uid");
    users.push_back(*process.owner_uid);
  }
  const auto active = sources.console.uid();
  if (users.empty()) {
    if (active) return *active;
    return std::string("No --server process found for user main IPC");
  }
  // unique drops only adjacent repeats, so the sort must come first: owners 501, 502, 501 become
  // 501, 502.
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  if (users.size() == 1) return users.front();
  if (active && std::find(users.begin(), users.end(), *active) != users.end()) return *active;
  return std::string("Multiple --server processes found for user main IPC");
}

}  // namespace libkestrio::ipc
