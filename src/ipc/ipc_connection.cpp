/*
 * Connects to a Unix-domain socket and turns incoming frames into Data messages, with time limits
 * on both. Failures come back as IpcError values. receive_data_timeout runs receive_data beside a
 * timer that cancels the stream, then decides whether an error was really the time limit.
 */
#include "ipc/ipc_connection.h"

#include <chrono>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ipc/read_data.h"
#include "lib/utf8.h"

namespace libkestrio::ipc {
namespace {

namespace asio = boost::asio;
using asio::local::stream_protocol;
using namespace asio::experimental::awaitable_operators;

// The error code arrives as a value instead of an exception. The || operator waits for the first
// success, so a refused connect ends the race at once instead of waiting for the timer.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

// now + ms on the monotonic clock; 30 years ahead when that overflows.
std::chrono::steady_clock::time_point deadline_after(std::uint64_t ms) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  const auto room = duration_cast<milliseconds>(steady_clock::time_point::max() - now);
  // Compared in milliseconds before adding, since now + ms could wrap into the past and expire
  // immediately.
  if (ms >= static_cast<std::uint64_t>(room.count())) {
    return now + duration_cast<steady_clock::duration>(hours(24 * 365 * 30));
  }
  return now + milliseconds(ms);
}

IpcError timeout_error() { return {kDeadlineElapsed, true}; }

}  // namespace

asio::awaitable<std::variant<IpcConnection, IpcError>> connect_socket_timeout(std::string path,
                                                                              std::uint64_t ms) {
  const auto executor = co_await asio::this_coro::executor;
  if (path.find('\0') != std::string::npos) co_return IpcError{"path holds a NUL byte"};
  stream_protocol::endpoint endpoint;
  // The endpoint constructor throws when the path is longer than a socket address can hold.
  try {
    endpoint = stream_protocol::endpoint(path);
  } catch (const boost::system::system_error& error) {
    co_return IpcError{error.code().message()};
  }
  stream_protocol::socket socket(executor);
  asio::steady_timer timer(executor, deadline_after(ms));
  auto outcome = co_await (socket.async_connect(endpoint, kUseTuple) || timer.async_wait(kUseTuple));
  if (outcome.index() == 1) co_return timeout_error();
  if (auto [code] = std::get<0>(outcome); code) co_return IpcError{code.message()};
  co_return IpcConnection(std::move(socket));
}

asio::awaitable<ReceiveResult> receive_data(IpcConnection& connection) {
  auto read = co_await connection.read_frame();
  if (read.error) {
    const bool too_long = read.error->kind == tov_common::bytes_codec::IoErrorKind::InvalidData;
    co_return IpcError{read.error->text, false, too_long};
  }
  if (!read.frame) co_return IpcError{"reset by the peer"};
  const std::string_view text = read.frame->text();
  // Bad UTF-8 or an unknown message is not a connection error, so the caller can go on to the next
  // frame.
  if (!tov_common::lib::is_valid_utf8(text)) co_return NoMessage{};
  if (auto message = read_data(text)) co_return std::move(*message);
  co_return NoMessage{};
}

asio::awaitable<ReceiveResult> receive_data_timeout(IpcConnection& connection, std::uint64_t ms) {
  struct TimerState {
    bool done = false;
    bool fired = false;
  };
  // Shared with the handler, which can still run after this coroutine and its frame are gone.
  auto state = std::make_shared<TimerState>();
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline_after(ms));
  // The timer only interrupts a read that is still waiting; a buffered frame wins.
  timer.async_wait([state, &connection](const boost::system::error_code& code) {
    // Testing done first keeps a late handler from touching a connection that may no longer exist.
    if (code || state->done) return;
    state->fired = true;
    boost::system::error_code ignored;
    connection.stream().cancel(ignored);
  });
  ReceiveResult result = co_await receive_data(connection);
  state->done = true;
  timer.cancel();
  // The cancelled read reports its own error, replaced here by the time-out; a message that
  // arrived anyway is kept.
  if (state->fired && std::get_if<IpcError>(&result) != nullptr) co_return timeout_error();
  co_return result;
}

}  // namespace libkestrio::ipc
