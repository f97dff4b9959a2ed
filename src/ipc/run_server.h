#pragma once
#include <optional>
#include <string>

#include "ipc/ipc_connection.h"
#include "ipc/peer_verification.h"

namespace libkestrio::ipc {

// Runs the endpoint's server on a single-threaded runtime on the calling thread until it ends;
// its result is the server's error.
std::optional<IpcError> run_server_blocking(const std::string& postfix, PeerRules rules = {});

}  // namespace libkestrio::ipc
