#pragma once
// One task per accepted connection: reads messages one at a time and hands them to the handler.
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ipc/ipc_connection.h"

namespace libkestrio::ipc {

// On "_service" only SyncConfig is admitted; anything else ends the connection.
boost::asio::awaitable<void> serve_connection(IpcConnection connection, std::string postfix);

}  // namespace libkestrio::ipc
