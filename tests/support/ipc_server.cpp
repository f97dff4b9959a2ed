/*
 * Polls until both a server's socket file and the same path with ".pid" added exist.
 */
#include "support/ipc_server.h"

#include <filesystem>
#include <thread>

namespace norvane_test {

bool wait_for_ipc_server(const std::string& socket, std::chrono::milliseconds limit) {
  const auto listens = [&] { return std::filesystem::exists(socket) && std::filesystem::exists(socket + ".pid"); };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!listens() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Looks once more, so files that appeared during the last sleep still count.
  return listens();
}

}  // namespace norvane_test
