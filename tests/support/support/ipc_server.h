#pragma once

#include <chrono>
#include <string>

namespace norvane_test {

// Waits, at most for the limit, until the ipc server of the socket path listens: the socket file appears when
// the server binds, its pid file beside it once it listens. Answers whether it listens.
bool wait_for_ipc_server(const std::string& socket, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace norvane_test
