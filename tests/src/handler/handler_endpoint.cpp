/*
 * Serves the real accept loop on a background thread and gives tests a client whose asynchronous
 * IPC calls look blocking. The endpoint's io_context runs for as long as the endpoint lives, while
 * a client drives its own io_context on the calling thread, one operation at a time. The two meet
 * only at the socket path, which follows from the application name and the postfix, so the name
 * must be set before either is built.
 */
#include "handler_endpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <filesystem>

#include "config/paths.h"
#include "ipc/accept_loop.h"
#include "ipc/send_data.h"
#include "stream/coroutine_frame.h"
#include "support/ipc_server.h"

namespace handler_test {
namespace {

// Stores the result through a reference to a local of run(), which stays valid because run() does
// not return before the io_context has run out of work.
template <typename T>
boost::asio::awaitable<void> keep(boost::asio::awaitable<T> operation, std::optional<T>& out) {
  out.emplace(co_await std::move(operation));
}

// Runs the operation on the runtime until it completes.
template <typename T>
T run(boost::asio::io_context& runtime, boost::asio::awaitable<T> operation) {
  std::optional<T> out;
  boost::asio::co_spawn(runtime, keep(std::move(operation), out), boost::asio::detached);
  // An io_context that ran out of work stays stopped; without this the second operation on a
  // client would return at once with no result.
  runtime.restart();
  runtime.run();
  return std::move(*out);
}

}  // namespace

std::string unique_app_name() { return "NorvaneHandlerTest" + std::to_string(getpid()); }

void remove_ipc_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(tov_common::config::ipc_socket_dir(geteuid(), ""), ignored);
}

HandlerEndpoint::HandlerEndpoint(std::string postfix)
    : path_(tov_common::config::ipc_socket_path(postfix)) {
  boost::asio::co_spawn(runtime_, libkestrio::ipc::accept_loop(postfix, {}), boost::asio::detached);
  thread_ = std::thread([this] { runtime_.run(); });
  // A client that connects right after construction relies on this wait for a listening socket.
  EXPECT_TRUE(norvane_test::wait_for_ipc_server(path_)) << "endpoint did not start: " << path_;
}

HandlerEndpoint::~HandlerEndpoint() {
  // The accept loop is still pending, so run() returns only when stopped. The join must come
  // before the members are destroyed, since destroying a joinable thread terminates the program.
  runtime_.stop();
  thread_.join();
  remove_ipc_dir();
}

Client::Client(const std::string& path) {
  auto connected = run(runtime_, libkestrio::ipc::connect_socket_timeout(path, 2000));
  if (auto* connection = std::get_if<libkestrio::ipc::IpcConnection>(&connected)) {
    // After a failed connect this stays empty: send() then reports a failure and receive() returns
    // none at once.
    connection_.emplace(std::move(*connection));
  } else {
    ADD_FAILURE() << "connect failed: " << std::get<libkestrio::ipc::IpcError>(connected).text;
  }
}

Client::~Client() = default;

void Client::send(const libkestrio::ipc::Data& message) {
  ASSERT_TRUE(connection_);
  auto error = run(runtime_, libkestrio::ipc::send_data(*connection_, message));
  EXPECT_FALSE(error) << error->text;
}

std::optional<libkestrio::ipc::Data> Client::receive(std::uint64_t ms) {
  if (!connection_) return std::nullopt;
  auto received = run(runtime_, libkestrio::ipc::receive_data_timeout(*connection_, ms));
  if (auto* message = std::get_if<libkestrio::ipc::Data>(&received)) return std::move(*message);
  return std::nullopt;
}

std::optional<libkestrio::ipc::Data> Client::ask(const libkestrio::ipc::Data& message) {
  send(message);
  return receive();
}

}  // namespace handler_test
