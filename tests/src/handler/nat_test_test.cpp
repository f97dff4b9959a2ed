/*
 * Tests NAT type detection, which probes two adjacent ports of a rendezvous server and compares
 * the source ports they report: equal ports store type 1, different ones type 2, and 0 means not
 * yet known. A local double plays the server and records the probes, while a replaceable sleep
 * function turns the back-off between attempts into a list of numbers. The tests also cover
 * retries, proxy and websocket settings that replace probing, the single running thread, and the
 * start condition. NAT type, options and sleep function belong to the process, so every test that
 * probes gets a child process.
 */
#include "server/nat_test.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "config/options.h"
#include "config/paths.h"
#include "config/proxy.h"
#include "config/rendezvous.h"
#include "handler_endpoint.h"
#include "ipc/ipc_connection.h"
#include "ipc/send_data.h"
#include "rendezvous_double.h"
#include "server/ipv6_test.h"
#include "stream/coroutine_frame.h"
#include "test_support.h"

namespace libkestrio::server {
namespace {

using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;
using handler_test::RendezvousDouble;
using namespace std::chrono_literals;
namespace config = tov_common::config;

// A fresh process pointed at the double, with the back-off waits recorded instead of slept.
struct NatProcess {
  // Members are built before this body, so the double is already listening when its address is
  // stored. The sleep function captures this, so the object must outlive any NAT thread that may
  // still back off.
  NatProcess() {
    config::set_app_name(handler_test::unique_app_name());
    set_stun_servers({});
    config::store_option("custom-rendezvous-server", rendezvous.address());
    set_nat_backoff_sleep([this](std::chrono::seconds wait) { waits.push_back(wait.count()); });
  }
  ~NatProcess() { handler_test::remove_ipc_dir(); }
  TempHome home;
  RendezvousDouble rendezvous;
  std::vector<long> waits;
};

TEST(NatTest, BackoffGrowsToFiveMinutes) {
  std::vector<int> waits;
  // Each wait is twice the last plus one, capped at 300: 127 gives 255, and 255 would give 511 but
  // becomes 300 and stays there.
  for (int backoff = 0, step = 0; step < 11; ++step)
    waits.push_back(backoff = next_nat_backoff(backoff));
  EXPECT_EQ(waits, (std::vector<int>{1, 3, 7, 15, 31, 63, 127, 255, 300, 300, 300}));
}

TEST(NatTest, SamePortTwiceIsAsymmetricAndTheServerListIsAdopted) {
  run_in_child([] {
    NatProcess process;
    LogCapture log;
    // Has to be set before the probes, since the double attaches the list to each answer it
    // builds.
    process.rendezvous.set_update(
        handler_test::ServerListUpdate{7, {"a.example:21116", "b.example"}});
    nat_test_thread();
    EXPECT_EQ(config::get_nat_type(), 1);
    const auto probes = process.rendezvous.probes();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].server, 0);
    EXPECT_EQ(probes[1].server, 1);
    // The second probe leaves from the first probe's local port.
    EXPECT_EQ(probes[1].peer_port, probes[0].peer_port);
    EXPECT_EQ(config::lookup_option("local-ip-addr"), "127.0.0.1");
    EXPECT_EQ(config::lookup_option("rendezvous-servers"), "a.example:21116,b.example");
    EXPECT_EQ(config::get_serial(), 7);
    // The first answer already brings serial 7, yet the second probe of the same attempt must
    // still carry the serial the first one sent.
    EXPECT_EQ(probes[1].serial, probes[0].serial);
    EXPECT_TRUE(log.contains("libkestrio::common|info|Tested nat type: ASYMMETRIC in "));
    EXPECT_TRUE(log.contains("Got nat response from " + process.rendezvous.address() + ": port="));
    EXPECT_TRUE(process.waits.empty());
  });
}

TEST(NatTest, DifferentPortsAreSymmetricAndNoUpdateLeavesTheListAlone) {
  run_in_child([] {
    NatProcess process;
    LogCapture log;
    // A probe leaving from port 40000 is told 40000 by the first port and 40002 by the second,
    // which reads as a NAT that maps each destination differently.
    process.rendezvous.set_second_port_offset(2);
    nat_test_thread();
    EXPECT_EQ(config::get_nat_type(), 2);
    EXPECT_EQ(config::lookup_option("rendezvous-servers"), "");
    EXPECT_TRUE(log.contains("Tested nat type: SYMMETRIC in "));
  });
}

TEST(NatTest, MissingAnswersAreRetriedWithBackoffWhileTheTypeIsUnknown) {
  run_in_child([] {
    NatProcess process;
    // Three attempts lose their second answer and the fourth succeeds. That makes three waits and,
    // with two probes per attempt, eight probes, as unanswered ones are recorded too.
    process.rendezvous.set_second_port_silent_probes(3);
    nat_test_thread();
    EXPECT_EQ(process.waits, (std::vector<long>{1, 3, 7}));
    EXPECT_EQ(config::get_nat_type(), 1);
    EXPECT_EQ(process.rendezvous.probes().size(), 8u);
  });
}

TEST(NatTest, AFailedAttemptEndsTheThreadWhenATypeIsKnown) {
  run_in_child([] {
    NatProcess process;
    // Type 2 is seeded because a successful retry would store 1; finding 2 at the end shows that
    // no second attempt was made.
    config::set_nat_type(2);
    process.rendezvous.set_second_port_silent_probes(1);
    nat_test_thread();
    EXPECT_TRUE(process.waits.empty());
    EXPECT_EQ(config::get_nat_type(), 2);
  });
}

TEST(NatTest, ConnectFailuresAreLoggedAndRetried) {
  run_in_child([] {
    NatProcess process;
    LogCapture log;
    // Nothing listens on port 1; after two failures the server comes back.
    config::store_option("custom-rendezvous-server", "127.0.0.1:2");
    // Replaces the recorder from the constructor. It restores the double's address during the
    // second wait, so the third attempt is the first that can connect, which gives two waits and
    // two error lines.
    set_nat_backoff_sleep([&](std::chrono::seconds wait) {
      process.waits.push_back(wait.count());
      if (process.waits.size() == 2) {
        config::store_option("custom-rendezvous-server", process.rendezvous.address());
      }
    });
    nat_test_thread();
    EXPECT_EQ(process.waits, (std::vector<long>{1, 3}));
    EXPECT_EQ(log.count("libkestrio::common|error|test nat: "), 2);
    EXPECT_EQ(config::get_nat_type(), 1);
  });
}

TEST(NatTest, AProxyOrWebsocketStoresSymmetricWithoutProbing) {
  // A setting made for one case would still hold in the next, so each gets a fresh process.
  for (const bool proxy : {true, false}) {
    run_in_child([proxy] {
      NatProcess process;
      if (proxy) {
        config::set_socks(config::Socks5Server{"127.0.0.1:9", "", ""});
      } else {
        config::store_option("allow-websocket", "Y");
      }
      nat_test_thread();
      EXPECT_EQ(config::get_nat_type(), 2);
      EXPECT_TRUE(process.rendezvous.probes().empty());
    });
  }
}

// The application's main endpoint, answering the proxy refresh with a proxy of its own.
void serve_socks_ws_once(boost::asio::local::stream_protocol::acceptor& acceptor) {
  // The coroutine handles one connection and then ends, which lets the context's run return.
  // co_spawn keeps the lambda alive with the coroutine, but the acceptor is only referenced and
  // must outlast it.
  boost::asio::co_spawn(
      acceptor.get_executor(),
      [&acceptor]() -> boost::asio::awaitable<void> {
        ipc::IpcConnection connection(co_await acceptor.async_accept(boost::asio::use_awaitable));
        auto request = co_await ipc::receive_data(connection);
        if (!std::holds_alternative<ipc::Data>(request)) co_return;
        const ipc::Data answer = ipc::data::SocksWs{std::pair(
            std::optional(config::Socks5Server{"127.0.0.1:9", "", ""}), std::string("N"))};
        co_await ipc::send_data(connection, answer);
      },
      boost::asio::detached);
}

TEST(NatTest, ProxyRefreshedFromTheUserEndpointIsAdoptedBeforeProbing) {
  run_in_child([] {
    NatProcess process;
    const std::filesystem::path socket = config::ipc_socket_path("");
    std::filesystem::create_directories(socket.parent_path());
    std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::owner_all);
    boost::asio::io_context runtime;
    // Binding here, before either side runs, means a connect from the NAT thread waits in the
    // queue instead of failing. The directory has to exist first.
    boost::asio::local::stream_protocol::acceptor acceptor(runtime, socket.string());
    serve_socks_ws_once(acceptor);
    std::thread endpoint([&] { runtime.run(); });
    nat_test_thread();
    // Returns only after the endpoint has served a connection, so passing this point already shows
    // that the refresh contacted it.
    endpoint.join();
    ASSERT_TRUE(config::get_socks());
    EXPECT_EQ(config::get_socks()->proxy, "127.0.0.1:9");
    EXPECT_EQ(config::get_nat_type(), 2);
    EXPECT_TRUE(process.rendezvous.probes().empty());
  });
}

TEST(NatTest, OnlyOneNatThreadWorksAtATime) {
  run_in_child([] {
    NatProcess process;
    process.rendezvous.set_second_port_silent_probes(1);
    // The first attempt fails; while its thread waits, the second thread finds it running.
    std::promise<void> backing_off;
    std::promise<void> second_ended;
    // A shared future can be waited on again if the sleep function is called more than once.
    std::shared_future<void> second_end = second_ended.get_future().share();
    std::once_flag first_back_off;
    set_nat_backoff_sleep([&](std::chrono::seconds) {
      // Setting a promise twice throws, so only the first back-off may signal.
      std::call_once(first_back_off, [&] { backing_off.set_value(); });
      // Holds the first thread in its back-off until the second has ended; the limit keeps a
      // failure from blocking the test for good.
      second_end.wait_for(30s);
    });
    std::thread first(nat_test_thread);
    EXPECT_EQ(backing_off.get_future().wait_for(30s), std::future_status::ready) << "the first attempt never waited";
    std::thread second(nat_test_thread);
    second.join();
    second_ended.set_value();
    first.join();
    EXPECT_EQ(config::get_nat_type(), 1);
    // Two attempts of the first thread make four probes. Had the second thread worked as well,
    // there would be more.
    EXPECT_EQ(process.rendezvous.probes().size(), 4u);
  });
}

TEST(NatTest, StartRunsTheTestsOnlyWhenDirectnessChanged) {
  run_in_child([] {
    NatProcess process;
    EXPECT_TRUE(direct_connection_state());
    // The argument is the earlier state. It equals the current one here, so nothing starts, and
    // the pause gives a wrongly started probe time to arrive.
    start_nat_test(true);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(process.rendezvous.probes().empty());
    // Only a capital "Y" turns websocket on: with the lower-case letter the state stays direct and
    // the run below ends with type 1, not the 2 stored for websocket.
    config::store_option("allow-websocket", "y");
    EXPECT_TRUE(direct_connection_state());
    start_nat_test(false);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The test runs in the background, so its result is polled for; 0 means it has not been stored
    // yet.
    while (config::get_nat_type() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(config::get_nat_type(), 1);
  });
}

}  // namespace
}  // namespace libkestrio::server
