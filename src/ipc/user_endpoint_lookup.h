#pragma once
// Which user's main endpoint a root process talks to: the owner of the application's
// "--server" process.
#include <cstdint>
#include <string>
#include <variant>

#include "ipc/console_owner.h"
#include "platform/macos/process_table.h"

namespace libkestrio::ipc {

struct UserEndpointSources {
  platform::ProcessTableReader processes = platform::read_process_table;
  ConsoleOwner console;
};

// The per-thread switch that lets a root thread look up the user's main endpoint; off at first.
void set_user_endpoint_lookup(bool on);
bool user_endpoint_lookup();

// The uid whose main endpoint to use, or the error text.
std::variant<std::uint32_t, std::string> find_server_user(const UserEndpointSources& sources);

}  // namespace libkestrio::ipc
