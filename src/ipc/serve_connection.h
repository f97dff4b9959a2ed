#pragma once
// One task per accepted connection: reads messages one at a time and hands them to the handler.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ipc/ipc_connection.h"
#include "ipc/receive_memory_bound.h"

namespace libkestrio::ipc {

// The longest frame a protected endpoint takes; a longer one closes its connection before its
// payload is read. The largest message, a file listing, fits well under it.
inline constexpr std::uint64_t kProtectedFrameLimit = 16 * 1024 * 1024;
// On "_service", the longest wait for a complete frame before the connection is closed.
inline constexpr std::uint64_t kServiceIdleLimitMs = 60'000;

// On "_service" only SyncConfig is admitted; anything else ends the connection. With a memory
// bound, the connection's receive buffer counts in it.
boost::asio::awaitable<void> serve_connection(IpcConnection connection, std::string postfix,
                                              std::uint64_t idle_limit_ms = kServiceIdleLimitMs,
                                              std::shared_ptr<ReceiveMemoryBound> memory = nullptr);

}  // namespace libkestrio::ipc
