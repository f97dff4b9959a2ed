/*
 * Finds this machine's public IPv6 address and keeps it, with the time of the last test, in one
 * mutex-guarded record. public_ipv6_test first looks at the source address the system would use
 * toward the first STUN server, then queries the servers together and lets the first answer
 * replace it. The queries are coroutines sharing a Race object that has no lock, so their executor
 * must not run them in parallel. Name look-ups block the thread they run on.
 */
#include "server/ipv6_test.h"

#include <sodium.h>

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <mutex>

#include "common/log_targets.h"
#include "config/log.h"
#include "server/ipv6_test_stun.h"
#include "stream/coroutine_frame.h"
#include "stream/timeout.h"

namespace libkestrio::server {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using boost::asio::awaitable;
template <typename T>
using Outcome = tov_common::stream::Result<T, std::string>;

constexpr auto kCheckInterval = std::chrono::seconds(60);
constexpr auto kStunRetransmit = std::chrono::milliseconds(1000);
constexpr auto kStunGiveUp = std::chrono::milliseconds(10000);

struct Ipv6State {
  // Guards all the members below. Readers outside get copies, so no reference into the state
  // leaves the lock.
  std::mutex lock;
  PublicIpv6Record record;
  std::vector<std::string> servers = {"stun.l.google.com:19302", "stun.cloudflare.com:3478",
                                      "stun.nextcloud.com:3478"};
  std::function<Ipv6Clock::time_point()> now = [] { return Ipv6Clock::now(); };
};

Ipv6State& state() {
  static Ipv6State instance;
  return instance;
}

std::string socket_address_text(const udp::endpoint& endpoint) {
  const auto& address = endpoint.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

void store_address(udp::endpoint address) {
  // The port belongs to a short-lived probing socket, so only the address is kept.
  address.port(0);
  std::lock_guard guard(state().lock);
  state().record.address = address;
}

// Sets last_check unless a test began less than 60 s ago (a clock reading earlier counts too).
bool begin_check() {
  std::lock_guard guard(state().lock);
  // The clock runs with the state lock held, so a replacement must not call functions that take
  // that lock.
  const auto now = state().now();
  auto& last = state().record.last_check;
  // Test and update share one lock, so of two simultaneous callers only one goes on. After a test
  // at 100 s, one at 159 s is refused and one at 160 s runs; a clock set back to 90 s gives -10 s
  // and is refused too.
  if (last && now - *last < kCheckInterval) return false;
  last = now;
  return true;
}

// "host:port" or "[v6]:port" split into host and port texts.
std::pair<std::string, std::string> split_host_port(const std::string& server) {
  // Splits at the last colon, so an IPv6 literal needs its brackets to keep its own colons apart
  // from the port. Text without a colon gets an empty port.
  const std::size_t colon = server.rfind(':');
  if (colon == std::string::npos) return {server, ""};
  std::string host = server.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return {host, server.substr(colon + 1)};
}

// The first IPv6 address the system resolver gives for the server (a blocking look-up).
Outcome<udp::endpoint> resolve_ipv6(const std::string& server) {
  asio::io_context lookup;
  udp::resolver resolver(lookup);
  const auto [host, port] = split_host_port(server);
  boost::system::error_code error;
  const auto results = resolver.resolve(host, port, error);
  if (error) return error.message();
  for (const auto& entry : results) {
    if (entry.endpoint().address().is_v6()) return entry.endpoint();
  }
  return "Failed to resolve STUN ipv6 server address: " + server;
}

Outcome<udp::socket> bound_ipv6_socket(const asio::any_io_executor& executor) {
  udp::socket socket(executor);
  boost::system::error_code error;
  socket.open(udp::v6(), error);
  // Port 0 lets the system pick a free port.
  if (!error) socket.bind(udp::endpoint(asio::ip::address_v6::any(), 0), error);
  if (error) return error.message();
  return socket;
}

// The source address the system picks for a route to the first STUN server.
Outcome<udp::endpoint> local_route_address(const asio::any_io_executor& executor,
                                           const std::string& server) {
  auto socket = bound_ipv6_socket(executor);
  if (!socket) return std::move(socket.error());
  auto target = resolve_ipv6(server);
  if (!target) return std::move(target.error());
  boost::system::error_code error;
  // Connecting a UDP socket sends no packet; it makes the system choose a route, and with it the
  // source address read back below.
  socket->connect(*target, error);
  if (error) return error.message();
  const udp::endpoint local = socket->local_endpoint(error);
  if (error) return error.message();
  return local;
}

// Has no time limit of its own: the caller bounds it, and closing the socket ends it with an
// error. The socket and the id are references and must outlive the coroutine.
awaitable<Outcome<udp::endpoint>> receive_mapped(udp::socket& socket, const StunTransactionId& id) {
  std::array<std::uint8_t, 1500> buffer;
  for (;;) {
    udp::endpoint from;
    boost::system::error_code error;
    const std::size_t size = co_await socket.async_receive_from(
        asio::buffer(buffer), from, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return error.message();
    // A datagram that gives no mapped address for this transaction is dropped and the loop reads
    // on, so stray packets do not end the query.
    if (auto mapped = stun_mapped_address(std::span(buffer.data(), size), id)) co_return *mapped;
  }
}

// One binding transaction on the socket: resent every second, given up after ten.
awaitable<Outcome<udp::endpoint>> stun_binding(udp::socket& socket, const udp::endpoint& server) {
  StunTransactionId id;
  // One random id serves all resends, so a late answer to an earlier send still matches.
  randombytes_buf(id.data(), id.size());
  const std::vector<std::uint8_t> request = stun_binding_request(id);
  const auto deadline = std::chrono::steady_clock::now() + kStunGiveUp;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    boost::system::error_code error;
    co_await socket.async_send_to(asio::buffer(request), server,
                                  asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return error.message();
    // The last wait is cut at the deadline: a send 9.4 s after the start waits 600 ms instead of a
    // full second.
    const auto wait =
        std::min<std::chrono::steady_clock::duration>(kStunRetransmit, deadline - now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    auto answer = co_await tov_common::stream::within(static_cast<std::uint64_t>(ms),
                                                      receive_mapped(socket, id));
    // No answer means that the wait ran out and the request is sent again. A receive error counts
    // as an answer and ends the transaction.
    if (answer) co_return std::move(*answer);
  }
  co_return std::string("STUN request timed out");
}

awaitable<Outcome<StunAnswer>> query_on_socket(std::string server, udp::socket& socket) {
  // This look-up blocks, so queries sharing one thread resolve their servers one after another and
  // only wait for the answers side by side.
  auto target = resolve_ipv6(server);
  if (!target) co_return std::move(target.error());
  auto mapped = co_await stun_binding(socket, *target);
  if (!mapped) co_return std::move(mapped.error());
  if (mapped->address().is_v4()) {
    co_return "STUN server returned non-IPv6 address: " + socket_address_text(*mapped);
  }
  co_return StunAnswer{std::move(server), *mapped};
}

// The concurrent queries of one STUN round and what they found.
struct Race {
  // The timer is set never to expire by itself; it serves as an event that is raised by cancelling
  // it.
  explicit Race(const asio::any_io_executor& executor)
      : done(executor, asio::steady_timer::time_point::max()) {}
  // Held by pointer, so growth of the vector does not move a socket that a running query refers
  // to.
  std::vector<std::unique_ptr<udp::socket>> sockets;
  // Queries started and not yet finished, whether they succeed or fail.
  std::size_t remaining = 0;
  std::optional<StunAnswer> winner;
  std::string last_error = "no STUN server";
  asio::steady_timer done;
};

// One query of the race; the first success closes the other queries' sockets.
awaitable<void> run_in_race(std::shared_ptr<Race> race, std::string server, udp::socket& socket) {
  auto result = co_await query_on_socket(std::move(server), socket);
  --race->remaining;
  if (result && !race->winner) {
    race->winner = std::move(*result);
    for (auto& other : race->sockets) {
      // Closing makes the pending operations of the other queries fail, so they end early instead
      // of running to their deadline.
      if (other.get() != &socket) other->close();
    }
  } else if (!result && !race->winner) {
    // Kept only while there is no winner, so errors caused by the closing above are ignored. When
    // all queries fail, the last failure is the one reported.
    race->last_error = std::move(result.error());
  }
  if (race->winner || race->remaining == 0) race->done.cancel();
}

// Queries every server at once; the first answer wins.
awaitable<Outcome<StunAnswer>> first_stun_answer(const std::vector<std::string>& servers) {
  auto executor = co_await asio::this_coro::executor;
  // Shared with each query, because the losers may still be finishing, and using their sockets,
  // after this function has returned.
  auto race = std::make_shared<Race>(executor);
  for (std::size_t index = 0; index < servers.size(); ++index) {
    auto socket = bound_ipv6_socket(executor);
    // A server without a socket is left out of the count, so the loop below does not wait for it.
    // If no query starts, the last error is returned at once.
    if (!socket) {
      race->last_error = std::move(socket.error());
      continue;
    }
    race->sockets.push_back(std::make_unique<udp::socket>(std::move(*socket)));
    ++race->remaining;
    asio::co_spawn(executor, run_in_race(race, servers[index], *race->sockets.back()),
                   asio::detached);
  }
  // Cancelling wakes only a wait already pending, so the state is tested before each wait; a race
  // decided earlier would otherwise leave this coroutine waiting for good.
  while (!race->winner && race->remaining > 0) {
    boost::system::error_code ignored;
    co_await race->done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  if (race->winner) co_return *race->winner;
  co_return race->last_error;
}

awaitable<void> query_stun_ipv6() {
  auto answer = co_await first_stun_answer(stun_servers());
  // On failure the record keeps the address it had, including one found locally just before.
  if (!answer) {
    TOV_LOG(kCommonTarget, err, "Failed to get public IPv6 address: {}", answer.error());
    co_return;
  }
  udp::endpoint address = answer->second;
  address.port(0);
  store_address(address);
  TOV_LOG(kCommonTarget, debug, "Found public IPv6 address via STUN server {}: {}", answer->first,
          socket_address_text(address));
}

}  // namespace

PublicIpv6Record public_ipv6_record() {
  std::lock_guard guard(state().lock);
  return state().record;
}

std::vector<std::string> stun_servers() {
  std::lock_guard guard(state().lock);
  return state().servers;
}

void set_stun_servers(std::vector<std::string> servers) {
  std::lock_guard guard(state().lock);
  state().servers = std::move(servers);
}

void set_ipv6_clock(std::function<Ipv6Clock::time_point()> now) {
  std::lock_guard guard(state().lock);
  state().now = std::move(now);
}

bool is_public_ipv6(const asio::ip::address& address) {
  if (!address.is_v6()) return false;
  const auto v6 = address.to_v6();
  const auto bytes = v6.to_bytes();
  // Accepts addresses whose top three bits are 001, so a first byte from 0x20 to 0x3f. 0x26 masks
  // to 0x20 and passes, while link-local 0xfe and unique-local 0xfd both mask to 0xe0 and fail.
  return !v6.is_unspecified() && !v6.is_loopback() && bytes[0] != 0xff && (bytes[0] & 0xe0) == 0x20;
}

void public_ipv6_thread() {
  // A private context run on the calling thread, which blocks until the test and any losing
  // queries have ended.
  asio::io_context runtime;
  asio::co_spawn(runtime, public_ipv6_test(), asio::detached);
  runtime.run();
}

awaitable<void> public_ipv6_test() {
  // The time is set at the start, so a failed test uses up the 60 seconds as well.
  if (!begin_check()) co_return;
  const std::vector<std::string> servers = stun_servers();
  if (!servers.empty()) {
    auto local = local_route_address(co_await asio::this_coro::executor, servers.front());
    if (!local) {
      TOV_LOG(kCommonTarget, warn, "Failed to bind IPv6 socket: {}", local.error());
    } else if (is_public_ipv6(local->address())) {
      // Stored before the STUN round, so readers of the record have an address while the queries
      // run.
      store_address(*local);
      udp::endpoint shown = *local;
      shown.port(0);
      TOV_LOG(kCommonTarget, debug, "Found public IPv6 address locally: {}",
              socket_address_text(shown));
    }
  }
  // Runs even when a local address was found, and a successful answer overwrites it.
  co_await query_stun_ipv6();
}

// Queries a single server without the race or the 60-second limit and leaves the record alone. The
// socket lives in this coroutine's frame, so the reference passed on stays valid until the query
// is done.
awaitable<Outcome<StunAnswer>> query_one_stun_server(std::string server) {
  auto socket = bound_ipv6_socket(co_await asio::this_coro::executor);
  if (!socket) co_return std::move(socket.error());
  co_return co_await query_on_socket(std::move(server), *socket);
}

}  // namespace libkestrio::server
