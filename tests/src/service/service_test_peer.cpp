// A peer of the service's endpoint for the program tests:
//   service_test_peer <socket> request            asks for the records
//   service_test_peer <socket> replace KEY VALUE  stores an option through a replacement
//   service_test_peer <socket> send JSON          sends one frame of text
//   service_test_peer <socket> hold COUNT SECONDS holds that many silent connections
//   service_test_peer <socket> announce BYTES     sends a header for a frame that long and a
//                                                 MiB of it, then waits for a reply
//   service_test_peer <socket> crowd COUNT MS     holds that many silent connections until the
//                                                 service has dealt with the last (it closed
//                                                 it, or 10 s passed), prints "held COUNT live
//                                                 N" (N still open), closes one open one and
//                                                 asks on a new connection within MS (again
//                                                 while the service refuses it at once)
//   service_test_peer <socket> flood COUNT BYTES SENT SECONDS
//                                                 on each of that many connections announces a
//                                                 frame that long and sends SENT bytes of it,
//                                                 prints "flooded N" (N sent whole) once all
//                                                 are done, and holds them that long
// Prints the reply's JSON and exits 0, or prints "closed: <why>" and exits 1.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc/ipc_connection.h"
#include "ipc/send_data.h"
#include "ipc/write_data.h"

namespace {

namespace asio = boost::asio;
using namespace libkestrio::ipc;

constexpr std::uint64_t kTimeoutMs = 3000;
const std::string kRequest = write_data(data::SyncConfig{});

asio::awaitable<std::optional<Data>> ask(IpcConnection& connection, const std::string& text) {
  const std::span frame(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  co_await connection.write_frame(frame);
  auto reply = co_await receive_data_timeout(connection, kTimeoutMs);
  if (auto* message = std::get_if<Data>(&reply)) co_return std::move(*message);
  const auto* error = std::get_if<IpcError>(&reply);
  std::printf("closed: %s\n", error ? error->text.c_str() : "no message");
  co_return std::nullopt;
}

// The connections made of that many tries.
asio::awaitable<std::vector<IpcConnection>> connect_many(const std::string& socket, int count) {
  std::vector<IpcConnection> held;
  for (int i = 0; i < count; ++i) {
    auto connected = co_await connect_socket_timeout(socket, kTimeoutMs);
    if (auto* connection = std::get_if<IpcConnection>(&connected)) held.push_back(std::move(*connection));
  }
  co_return held;
}

asio::awaitable<int> hold(std::string socket, int count, int seconds) {
  std::vector<IpcConnection> held = co_await connect_many(socket, count);
  std::printf("held %zu\n", held.size());
  std::fflush(stdout);
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::seconds(seconds));
  co_await timer.async_wait(asio::use_awaitable);
  co_return 0;
}

// Whether the service closed the connection (its end is readable and nothing is left to read).
bool closed_by_service(IpcConnection& connection) {
  pollfd ready{connection.stream().native_handle(), POLLIN, 0};
  char byte = 0;
  return poll(&ready, 1, 0) == 1 && recv(ready.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

asio::awaitable<int> crowd(std::string socket, int count, std::uint64_t timeout_ms) {
  std::vector<IpcConnection> held = co_await connect_many(socket, count);
  // The service deals with its clients in turn: once the last is closed, all were dealt with.
  if (!held.empty()) co_await receive_data_timeout(held.back(), 10'000);
  std::erase_if(held, closed_by_service);
  std::printf("held %d live %zu\n", count, held.size());
  if (!held.empty()) held.erase(held.begin());
  // A client the service refuses at once (it had not yet seen the one that left) asks again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string why = "deadline has elapsed";
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto connected = co_await connect_socket_timeout(socket, static_cast<std::uint64_t>(left.count()));
    auto* connection = std::get_if<IpcConnection>(&connected);
    if (connection == nullptr) {
      why = std::get<IpcError>(connected).text;
      break;
    }
    const std::span request(reinterpret_cast<const std::uint8_t*>(kRequest.data()), kRequest.size());
    co_await connection->write_frame(request);
    auto reply = co_await receive_data_timeout(*connection, static_cast<std::uint64_t>(left.count()));
    if (std::holds_alternative<Data>(reply)) {
      std::printf("answered\n");
      co_return 0;
    }
    const auto* error = std::get_if<IpcError>(&reply);
    why = error ? error->text : "no message";
    if (!error || error->timed_out) break;
  }
  std::printf("closed: %s\n", why.c_str());
  co_return 1;
}

asio::awaitable<void> pour(IpcConnection& connection, const std::string& bytes, int& pending,
                           int& poured) {
  boost::system::error_code code;
  co_await asio::async_write(connection.stream(), asio::buffer(bytes),
                             asio::redirect_error(asio::use_awaitable, code));
  poured += code ? 0 : 1;
  --pending;
}

asio::awaitable<int> flood(std::string socket, int count, std::uint32_t length, std::size_t sent,
                           int seconds) {
  std::vector<IpcConnection> held = co_await connect_many(socket, count);
  const std::uint32_t header = (length << 2) | 3;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(std::min<std::size_t>(length, sent), ' ');
  const auto executor = co_await asio::this_coro::executor;
  int pending = static_cast<int>(held.size());
  int poured = 0;
  for (auto& connection : held) asio::co_spawn(executor, pour(connection, bytes, pending, poured), asio::detached);
  asio::steady_timer timer(executor);
  while (pending > 0) {
    timer.expires_after(std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::use_awaitable);
  }
  std::printf("flooded %d\n", poured);
  std::fflush(stdout);
  timer.expires_after(std::chrono::seconds(seconds));
  co_await timer.async_wait(asio::use_awaitable);
  co_return 0;
}

asio::awaitable<int> announce(std::string socket, std::uint32_t length) {
  auto connected = co_await connect_socket_timeout(socket, kTimeoutMs);
  auto* connection = std::get_if<IpcConnection>(&connected);
  if (connection == nullptr) co_return 1;
  const std::uint32_t header = (length << 2) | 3;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(std::min<std::size_t>(length, 1 << 20), ' ');
  boost::system::error_code ignored;
  co_await asio::async_write(connection->stream(), asio::buffer(bytes),
                             asio::redirect_error(asio::use_awaitable, ignored));
  auto reply = co_await receive_data_timeout(*connection, kTimeoutMs);
  const auto* error = std::get_if<IpcError>(&reply);
  std::printf("closed: %s\n", error ? error->text.c_str() : "no message");
  co_return 1;
}

asio::awaitable<int> run(std::string socket, std::string mode, std::string first, std::string second,
                         std::string third, std::string fourth) {
  if (mode == "hold") co_return co_await hold(socket, std::stoi(first), std::stoi(second));
  if (mode == "crowd") co_return co_await crowd(socket, std::stoi(first), std::stoull(second));
  if (mode == "flood") {
    co_return co_await flood(socket, std::stoi(first), static_cast<std::uint32_t>(std::stoul(second)),
                             std::stoul(third), std::stoi(fourth));
  }
  if (mode == "announce") co_return co_await announce(socket, static_cast<std::uint32_t>(std::stoul(first)));
  auto connected = co_await connect_socket_timeout(socket, kTimeoutMs);
  auto* connection = std::get_if<IpcConnection>(&connected);
  if (connection == nullptr) {
    std::printf("closed: %s\n", std::get<IpcError>(connected).text.c_str());
    co_return 1;
  }
  const std::string request = mode == "send" ? first : kRequest;
  auto reply = co_await ask(*connection, request);
  if (reply && mode == "replace") {
    auto records = std::get<data::SyncConfig>(*reply).value.value();
    records.second.options[first] = second;
    const std::string replacement = write_data(data::SyncConfig{std::move(records)});
    reply = co_await ask(*connection, replacement);
  }
  if (!reply) co_return 1;
  std::printf("%s\n", write_data(*reply).c_str());
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };
  asio::io_context context{1};
  int status = 1;
  asio::co_spawn(context, run(arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)),
                 [&status](std::exception_ptr error, int result) { status = error ? 3 : result; });
  context.run();
  return status;
}
