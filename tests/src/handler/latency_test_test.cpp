/*
 * Tests how rendezvous servers are timed by connecting to them and how the fastest one is put into
 * the configuration. Local listeners play the servers: one answers at once, one is delayed by a
 * full accept queue, and one port refuses connections. Results are read back through the stored
 * rendezvous server and the largest recorded latency, both kept per process, so each test runs in
 * its own child process.
 */
#include "server/latency_test.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <thread>

#include "config/record_exchange.h"
#include "config/rendezvous.h"
#include "stream/coroutine_frame.h"
#include "test_support.h"

namespace libkestrio::server {
namespace {

using boost::asio::ip::tcp;
using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;
using namespace std::chrono_literals;
namespace config = tov_common::config;

// The coroutine does not begin until the context runs. Callers build it within the call
// expression, so temporaries passed to it live until this function returns.
void run(boost::asio::awaitable<void> test) {
  boost::asio::io_context runtime;
  boost::asio::co_spawn(runtime, std::move(test), boost::asio::detached);
  runtime.run();
}

std::string address_of(const tcp::acceptor& acceptor) {
  return "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
}

// A loopback listener; with `slow`, its accept queue is kept full for a while, so a connect
// only gets through when the kernel resends its SYN about a second later.
struct Listener {
  // On Linux a backlog of 0 still queues one connection, and filler takes that place. After 300 ms
  // the thread accepts filler and then blocks for a second connection, so a slow listener must be
  // connected to before it is destroyed, or the join would not return.
  explicit Listener(bool slow) : acceptor(runtime) {
    acceptor.open(tcp::v4());
    acceptor.bind({boost::asio::ip::address_v4::loopback(), 0});
    acceptor.listen(slow ? 0 : 16);
    if (slow) {
      filler.connect(acceptor.local_endpoint());
      drain = std::thread([this] {
        std::this_thread::sleep_for(300ms);
        tcp::socket accepted = acceptor.accept();
        tcp::socket second = acceptor.accept();
      });
    }
  }
  ~Listener() {
    // The join must come before the members go, as the thread uses the acceptor. A fast listener
    // has no thread to join.
    if (drain.joinable()) drain.join();
  }
  boost::asio::io_context runtime;
  tcp::acceptor acceptor;
  tcp::socket filler{runtime};
  std::thread drain;
};

// A port with nothing listening on it.
std::string refused_address() {
  boost::asio::io_context runtime;
  tcp::acceptor closed(runtime, {boost::asio::ip::address_v4::loopback(), 0});
  // Read before closing, because a closed acceptor has no local endpoint to ask for.
  const std::string address = address_of(closed);
  closed.close();
  return address;
}

TEST(LatencyTest, FastestPositiveLatencyIsAdoptedAndTheMapIsEmptiedAfterwards) {
  run_in_child([] {
    TempHome home;
    LogCapture log;
    Listener slow(true);
    Listener fast(false);
    const std::string refused = refused_address();
    const auto start = std::chrono::steady_clock::now();
    run(test_rendezvous_servers({address_of(slow.acceptor), address_of(fast.acceptor), refused}));
    // Shows that the run waited for the delayed connect, so the fast server was chosen against a
    // real rival and not merely for being the only result.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms) << "the slow server was not slow";
    EXPECT_EQ(config::get_config2().rendezvous_server, address_of(fast.acceptor));
    EXPECT_TRUE(log.contains("Update rendezvous_server in config to " + address_of(fast.acceptor)));
    // With the map emptied the maximum falls back to 0; entries left behind would show a positive
    // latency.
    EXPECT_EQ(config::max_server_latency(), 0);
  });
}

TEST(LatencyTest, RefusedServerIsRecordedAsMinusOneAndNeverChosen) {
  run_in_child([] {
    TempHome home;
    run(test_rendezvous_server(refused_address()));
    // Here the -1 entry is the only one and is still in the map, so testing a single server
    // records its result without the clean-up done by the list version.
    EXPECT_EQ(config::max_server_latency(), -1);
    EXPECT_EQ(config::get_config2().rendezvous_server, "");
  });
}

TEST(LatencyTest, FewerThanTwoServersMeasureNothing) {
  run_in_child([] {
    TempHome home;
    Listener fast(false);
    config::record_server_latency("kept", 5);
    run(test_rendezvous_servers({address_of(fast.acceptor)}));
    // An emptied map would give 0, so the seeded 5 shows that a list of one server neither
    // measures nor clears anything.
    EXPECT_EQ(config::max_server_latency(), 5);
    EXPECT_EQ(config::get_config2().rendezvous_server, "kept");
  });
}

}  // namespace
}  // namespace libkestrio::server
