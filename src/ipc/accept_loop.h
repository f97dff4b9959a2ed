#pragma once
// The server task of one endpoint.
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ipc/ipc_connection.h"
#include "ipc/peer_verification.h"

namespace libkestrio::ipc {

// Binds the endpoint and serves every accepted (and, when protected, verified) connection in a
// task of its own; returns only the bind's error.
boost::asio::awaitable<IpcError> accept_loop(std::string postfix, PeerRules rules);

}  // namespace libkestrio::ipc
