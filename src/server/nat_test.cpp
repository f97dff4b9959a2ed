/*
 * Finds out whether the NAT gives one local port the same outside port towards two server ports,
 * and stores the type. A test round starts two detached threads, one for public IPv6 and one for
 * the NAT type. The NAT thread first fetches the proxy and websocket settings, and without a
 * direct connection it stores the symmetric type and probes nothing. Otherwise it repeats the
 * probe pair with growing waits until one succeeds or a type is already known. Each coroutine it
 * needs runs to its end on a temporary runtime, so the thread itself reads as plain sequential
 * code.
 */
#include "server/nat_test.h"

#include <spdlog/fmt/fmt.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/options.h"
#include "config/proxy.h"
#include "config/rendezvous.h"
#include "ipc/fetch_socks_ws.h"
#include "ipc/user_endpoint_lookup.h"
#include "protos/rendezvous_messages.h"
#include "server/ipv6_test.h"
#include "socket_client/address_text.h"
#include "socket_client/connect.h"
#include "stream/coroutine_frame.h"

namespace libkestrio::server {
namespace {

namespace config = tov_common::config;
namespace protos = tov_common::protos;
using NatResult = tov_common::stream::Result<bool, std::string>;

constexpr std::uint64_t kProbeConnectTimeoutMs = 18000;
constexpr int kMaxBackoffSeconds = 300;

// Held from the start of nat_test_thread to its end; each return after the exchange must clear it,
// or no later test could run.
std::atomic<bool> nat_test_running{false};

struct BackoffSleep {
  std::mutex lock;
  std::function<void(std::chrono::seconds)> sleep = [](std::chrono::seconds duration) {
    std::this_thread::sleep_for(duration);
  };
};

BackoffSleep& backoff_sleep() {
  static BackoffSleep instance;
  return instance;
}

// Copies the function under the lock and calls it outside, so a wait of up to 300 s does not block
// set_nat_backoff_sleep.
void sleep_between_attempts(int seconds) {
  std::function<void(std::chrono::seconds)> sleep;
  {
    std::lock_guard guard(backoff_sleep().lock);
    sleep = backoff_sleep().sleep;
  }
  sleep(std::chrono::seconds(seconds));
}

template <typename T>
boost::asio::awaitable<void> keep_result(boost::asio::awaitable<T> operation,
                                         std::optional<T>& result) {
  result.emplace(co_await std::move(operation));
}

// Runs the coroutine to its end on a fresh single-threaded runtime.
template <typename T>
T run_on_own_runtime(boost::asio::awaitable<T> operation) {
  boost::asio::io_context runtime;
  // Starts empty so that T needs no default constructor; keep_result fills it while run() holds
  // this frame, and with it the reference, alive.
  std::optional<T> result;
  boost::asio::co_spawn(runtime, keep_result(std::move(operation), result), boost::asio::detached);
  runtime.run();
  return std::move(*result);
}

const char* nat_type_name(int type) { return type == kNatAsymmetric ? "ASYMMETRIC" : "SYMMETRIC"; }

// A duration in the unit that fits it: "1.5s", "12.25ms", "830µs", "95ns".
std::string duration_text(std::chrono::steady_clock::duration elapsed) {
  const double nanos =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  if (nanos >= 1e9) return fmt::format("{}s", nanos / 1e9);
  if (nanos >= 1e6) return fmt::format("{}ms", nanos / 1e6);
  if (nanos >= 1e3) return fmt::format("{}µs", nanos / 1e3);
  return fmt::format("{}ns", nanos);
}

// The port the server saw, or 0; adopts a server list the reply carries.
int observed_port(const protos::RendezvousEnvelope& answer, const std::string& address) {
  if (answer.member_field() != protos::kNatProbeAnswerMember) return 0;
  const protos::Message& reply = *answer.member();
  const int port = reply.int32(protos::nat_probe_answer_field::kPort);
  TOV_LOG(kCommonTarget, debug, "Got nat response from {}: port={}", address, port);
  if (const protos::Message* update = reply.message(protos::nat_probe_answer_field::kServerList)) {
    const auto servers = update->texts(protos::server_list_field::kServers);
    // The list is stored as one comma-separated option. The serial stored with it goes out in the
    // probes of later attempts; the current attempt keeps the probe it has already built.
    config::store_option("rendezvous-servers", fmt::format("{}", fmt::join(servers, ",")));
    config::set_serial(update->int32(protos::server_list_field::kSerial));
  }
  return port;
}

}  // namespace

bool direct_connection_state() {
  return !config::get_socks() && config::lookup_option("allow-websocket") != "Y";
}

void start_nat_test(bool was_direct) {
  if (direct_connection_state() != was_direct) spawn_nat_tests();
}

void spawn_nat_tests() {
  // If only the second thread fails to start, the IPv6 test already launched carries on.
  try {
    std::thread(public_ipv6_thread).detach();
    std::thread(nat_test_thread).detach();
  } catch (const std::system_error&) {
    TOV_LOG(kCommonTarget, err, "failed to spawn thread");
  }
}

// Doubles and adds one up to the cap: 0 gives 1, 127 gives 255, then 511 is cut to 300, where it
// stays.
int next_nat_backoff(int backoff) {
  return backoff * 2 + 1 >= kMaxBackoffSeconds ? kMaxBackoffSeconds : backoff * 2 + 1;
}

void set_nat_backoff_sleep(std::function<void(std::chrono::seconds)> sleep) {
  std::lock_guard guard(backoff_sleep().lock);
  backoff_sleep().sleep = std::move(sleep);
}

void nat_test_thread() {
  // The exchange tests and sets in one step, so of two threads arriving together just one goes on.
  if (nat_test_running.exchange(true)) return;
  // The service runs as root: ask the endpoint of the user who runs the application.
  ipc::set_user_endpoint_lookup(true);
  // Has to finish before the connection state is read below, so that settings it stores are taken
  // into account.
  run_on_own_runtime(ipc::fetch_socks_ws());
  if (!direct_connection_state()) {
    config::set_nat_type(kNatSymmetric);
    nat_test_running = false;
    return;
  }
  for (int backoff = 0;;) {
    const NatResult result = run_on_own_runtime(test_nat_once());
    // Only a measured type ends the loop here. An error is logged, while a missing answer (false)
    // is retried without a log line.
    if (result && *result) break;
    if (!result) TOV_LOG(kCommonTarget, err, "test nat: {}", result.error());
    // After a failed attempt, a type known from before is good enough; retries are for the unknown
    // type only.
    if (config::get_nat_type() != kNatUnknown) break;
    backoff = next_nat_backoff(backoff);
    sleep_between_attempts(backoff);
  }
  nat_test_running = false;
}

boost::asio::awaitable<NatResult> test_nat_once() {
  TOV_LOG(kCommonTarget, info, "Testing nat ...");
  const auto start = std::chrono::steady_clock::now();
  const std::string first = config::get_rendezvous_server();
  // The second address is the same server one port lower.
  const std::string addresses[2] = {first, tov_common::socket_client::shift_port(first, -1)};
  protos::RendezvousEnvelope probe;
  probe.set_member(protos::kNatProbeMember, protos::make_nat_probe(config::get_serial()));
  int ports[2] = {0, 0};
  // Empty for the first connect; afterwards it holds that connection's local endpoint, so the
  // second probe leaves from the same port. Without this the two observed ports could not be
  // compared.
  std::optional<boost::asio::ip::tcp::endpoint> local;
  for (int index = 0; index < 2; ++index) {
    auto connected = co_await tov_common::socket_client::connect_via_proxy(addresses[index], local,
                                                                           kProbeConnectTimeoutMs);
    if (!connected) co_return connected.error().text;
    if (index == 0) {
      local = connected->local_address;
      // Stored as soon as the first connect succeeds, even if the probes then fail.
      config::store_option("local-ip-addr", local->address().to_string());
    }
    if (auto error = co_await connected->stream.send(probe)) co_return error->text;
    auto answer = co_await connected->stream.recv_timeout();
    // Leaves this port at 0, so the check after the loop reports false rather than an error.
    if (!answer) break;
    ports[index] = observed_port(*answer, addresses[index]);
  }
  if (ports[0] <= 0 || ports[1] <= 0) co_return false;
  // Seen as 41000 twice, the port is kept across destinations: asymmetric. Seen as 41000 and
  // 41001, it is symmetric.
  const int type = ports[0] == ports[1] ? kNatAsymmetric : kNatSymmetric;
  config::set_nat_type(type);
  TOV_LOG(kCommonTarget, info, "Tested nat type: {} in {}", nat_type_name(type),
          duration_text(std::chrono::steady_clock::now() - start));
  co_return true;
}

}  // namespace libkestrio::server
