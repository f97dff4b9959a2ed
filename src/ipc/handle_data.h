#pragma once
// The server side of the IPC vocabulary.
#include <boost/asio/awaitable.hpp>

#include "ipc/data.h"
#include "ipc/ipc_connection.h"

namespace libkestrio::ipc {

// Acts on one message and writes its reply, if any, on the same connection; completes once the
// reply has been written or has failed. Variants without a branch are dropped silently.
boost::asio::awaitable<void> handle_data(IpcConnection& connection, Data message);

}  // namespace libkestrio::ipc
