/*
 * Times a connect to each rendezvous server, all at once on one executor, and hands each time to
 * the configuration. The thread body blocks until its private runtime has no work left. The parent
 * coroutine counts finished tests and sleeps on a timer until the last one wakes it, so the
 * latency map is cleared only after the final record.
 */
#include "server/latency_test.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>

#include "config/rendezvous.h"
#include "socket_client/address_text.h"
#include "socket_client/connect.h"
#include "stream/coroutine_frame.h"

namespace libkestrio::server {
namespace {

constexpr std::uint64_t kConnectTimeoutMs = 18000;

std::int64_t microseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Keeps a measured time from going negative, since -1 stands for a failed connect.
  if (elapsed.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

}  // namespace

void server_latency_thread() {
  boost::asio::io_context runtime;
  boost::asio::co_spawn(runtime,
                        test_rendezvous_servers(tov_common::config::get_rendezvous_servers()),
                        boost::asio::detached);
  runtime.run();
}

boost::asio::awaitable<void> test_rendezvous_servers(std::vector<std::string> servers) {
  if (servers.size() < 2) co_return;
  auto executor = co_await boost::asio::this_coro::executor;
  std::size_t remaining = servers.size();
  // Set to the end of time, the timer serves only as a signal: cancelling it ends the wait below.
  boost::asio::steady_timer all_done(executor, boost::asio::steady_timer::time_point::max());
  for (const std::string& server : servers) {
    // The callback may capture by reference because this coroutine stays until remaining is 0. It
    // ignores the exception, so a test that throws still counts as finished and the wait can end.
    boost::asio::co_spawn(executor, test_rendezvous_server(server), [&](std::exception_ptr) {
      if (--remaining == 0) all_done.cancel();
    });
  }
  // Checking the count before waiting matters: a cancel that comes before the wait wakes nobody.
  while (remaining > 0) {
    boost::system::error_code ignored;
    co_await all_done.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  }
  tov_common::config::clear_server_latencies();
}

boost::asio::awaitable<void> test_rendezvous_server(std::string server) {
  const auto start = std::chrono::steady_clock::now();
  const std::string address = tov_common::socket_client::format_server_address(server);
  auto connected =
      co_await tov_common::socket_client::connect_rendezvous_server(address, kConnectTimeoutMs);
  const std::int64_t latency = connected ? microseconds_since(start) : -1;
  if (connected) {
    // Dropping the stream closes the connection before the time is recorded.
    auto closed = std::move(connected.value());
  }
  // Recorded under the configured text, not the formatted address used to connect.
  tov_common::config::record_server_latency(server, latency);
}

}  // namespace libkestrio::server
