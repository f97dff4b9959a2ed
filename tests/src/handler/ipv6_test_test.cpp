/*
 * Tests the public IPv6 lookup, which asks a list of STUN servers for this host's address and
 * keeps the answer in a process-wide record. Queries go to a real turnserver for the full path,
 * and to in-process doubles for a silent server, a chosen IPv6 answer or an IPv4 answer. The
 * server list, the record, the replaceable clock and the once-a-minute limit last as long as the
 * process, so each test that runs a lookup does so in its own child process and sets the server
 * list first.
 */
#include "server/ipv6_test.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

#include "stream/coroutine_frame.h"
#include "stun_double.h"
#include "test_support.h"

namespace libkestrio::server {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;
using handler_test::StunDouble;
using namespace std::chrono_literals;

const udp::endpoint kMappedV6(asio::ip::make_address("2001:db8::7"), 5555);
const udp::endpoint kMappedV4(asio::ip::make_address("198.51.100.4"), 5555);

// Room for the turnserver's start on a loaded machine and the query after it.
constexpr int kTurnserverChildBound = 100;

// A server text that never resolves to IPv6, so its query fails at once.
constexpr const char* kIpv4Only = "127.0.0.1:9";

// Returns only when the context has no work left, so a query still pending after another has won
// would hold it up; the timing test below depends on that.
void run_test() {
  asio::io_context runtime;
  asio::co_spawn(runtime, public_ipv6_test(), asio::detached);
  runtime.run();
}

TEST(Ipv6Test, PublicMeansGlobalUnicast) {
  struct Case {
    const char* address;
    bool is_public;
  };
  // Global unicast is 2000::/3, the addresses whose first three bits are 001. So 3fff::1 is still
  // inside and 4000::1 is just outside, while an IPv4 address does not count at all.
  const Case cases[] = {{"2001:db8::1", true}, {"3fff::1", true},  {"fe80::1", false},
                        {"fd00::1", false},    {"ff02::1", false}, {"::1", false},
                        {"::", false},         {"4000::1", false}, {"192.0.2.1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_public_ipv6(asio::ip::make_address(c.address)), c.is_public) << c.address;
  }
}

TEST(Ipv6Test, RealStunServerFillsTheRecordWithPortZero) {
  run_in_child([] {
    TempHome home;
    handler_test::Turnserver turn(home.path());
    ASSERT_TRUE(turn.ready()) << turn.failure();
    LogCapture log;
    set_stun_servers({turn.ipv6_address()});
    run_test();
    const PublicIpv6Record record = public_ipv6_record();
    ASSERT_TRUE(record.address);
    // The server sees a loopback client and reports ::1, which is_public_ipv6 rejects. The record
    // is thus expected to take the server's answer without that filter.
    EXPECT_EQ(record.address->address(), asio::ip::make_address("::1"));
    EXPECT_EQ(record.address->port(), 0);
    EXPECT_TRUE(record.last_check);
    EXPECT_TRUE(log.contains("libkestrio::common|debug|Found public IPv6 address via STUN server " +
                             turn.ipv6_address() + ": [::1]:0"));
  }, kTurnserverChildBound);
}

TEST(Ipv6Test, FirstAnsweringServerWinsWhileAnotherStillWaits) {
  run_in_child([] {
    // Without a mapped address the double reads requests but does not answer, so its query can end
    // only by cancellation or its own timeout.
    StunDouble silent(std::nullopt);
    StunDouble answering(kMappedV6);
    LogCapture log;
    set_stun_servers({silent.address(), answering.address()});
    const auto start = std::chrono::steady_clock::now();
    run_test();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the silent query was not cancelled";
    // The double reports port 5555, but the record holds the address with port 0.
    EXPECT_EQ(public_ipv6_record().address, udp::endpoint(kMappedV6.address(), 0));
    EXPECT_TRUE(log.contains("via STUN server " + answering.address() + ": [2001:db8::7]:0"));
  });
}

TEST(Ipv6Test, WhenEveryServerFailsTheLastErrorIsLoggedAndNothingIsStored) {
  run_in_child([] {
    StunDouble ipv4_answer(kMappedV4);
    LogCapture log;
    // The first entry fails while resolving and shows up as a warning. The double's IPv4 answer is
    // refused after a round trip, so it is the later failure and the one in the error line.
    set_stun_servers({kIpv4Only, ipv4_answer.address()});
    run_test();
    EXPECT_EQ(public_ipv6_record().address, std::nullopt);
    EXPECT_TRUE(
        log.contains("libkestrio::common|warning|Failed to bind IPv6 socket: "
                     "Failed to resolve STUN ipv6 server address: 127.0.0.1:9"));
    EXPECT_TRUE(
        log.contains("libkestrio::common|error|Failed to get public IPv6 address: "
                     "STUN server returned non-IPv6 address: 198.51.100.4:5555"));
  });
}

TEST(Ipv6Test, AtMostOneTestBeginsPerMinute) {
  run_in_child([] {
    LogCapture log;
    set_stun_servers({kIpv4Only});
    Ipv6Clock::time_point now = Ipv6Clock::now();
    // The clock reads the local variable by reference, so changing now moves time for the code
    // under test without any waiting.
    set_ipv6_clock([&now] { return now; });
    const std::string failure = "Failed to get public IPv6 address";
    run_test();
    EXPECT_EQ(log.count(failure), 1);
    // Time goes to 59 s and then back to 58 s, and neither call may begin a test. The run at 60 s
    // below then shows that refused calls do not restart the minute.
    for (const auto offset : {59s, -1s}) {
      now += offset;
      run_test();
      EXPECT_EQ(log.count(failure), 1) << offset.count();
    }
    now += 2s;  // 60 s after the first test
    run_test();
    EXPECT_EQ(log.count(failure), 2);
  });
}

TEST(Ipv6Test, SingleQueryReportsTheServerAndItsView) {
  run_in_child([] {
    StunDouble answering(kMappedV6);
    asio::io_context runtime;
    std::optional<tov_common::stream::Result<StunAnswer, std::string>> result;
    asio::co_spawn(runtime, query_one_stun_server(answering.address()),
                   [&](std::exception_ptr, auto answer) { result.emplace(std::move(answer)); });
    runtime.run();
    // The outer optional tells that the coroutine completed, the inner result that it produced an
    // answer and not an error text.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->first, answering.address());
    // A single query keeps the mapped port 5555; only the stored record has it set to 0.
    EXPECT_EQ((*result)->second, kMappedV6);
  });
}

}  // namespace
}  // namespace libkestrio::server
