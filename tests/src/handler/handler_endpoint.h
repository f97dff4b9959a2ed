#pragma once
// The handler on a real endpoint in this process, and a client that talks to it.
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "ipc/data.h"
#include "ipc/ipc_connection.h"

namespace handler_test {

// The endpoint of `postfix` served on a thread of its own (accept loop, connections, handler).
class HandlerEndpoint {
 public:
  explicit HandlerEndpoint(std::string postfix = "");
  ~HandlerEndpoint();
  HandlerEndpoint(const HandlerEndpoint&) = delete;
  HandlerEndpoint& operator=(const HandlerEndpoint&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  boost::asio::io_context runtime_;
  std::thread thread_;
};

// One client connection to a socket path; every wait is bounded.
class Client {
 public:
  explicit Client(const std::string& path);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(const libkestrio::ipc::Data& message);
  // The next message within the limit; none on a time-out, a close or a frame that is no message.
  std::optional<libkestrio::ipc::Data> receive(std::uint64_t ms = 3000);
  // Sends and waits for the answer.
  std::optional<libkestrio::ipc::Data> ask(const libkestrio::ipc::Data& message);

 private:
  boost::asio::io_context runtime_;
  std::optional<libkestrio::ipc::IpcConnection> connection_;
};

// An application name of this process's own, so that its IPC directory and files are its own.
std::string unique_app_name();

// Removes this process's per-user IPC directory, /tmp/<app>-<euid>.
void remove_ipc_dir();

}  // namespace handler_test
