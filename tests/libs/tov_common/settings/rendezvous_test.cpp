/*
 * Checks how the rendezvous server and the server list are chosen, how serial and NAT type are
 * stored, and how measured latencies pick the stored server. A table drives the choice test, which
 * fills the default map and the shared Config2 and passes the built-in values to both getters. The
 * latency tests add process-wide measurements that can change the shared record and its file, so
 * their fixture clears them around each test.
 */
#include "config/rendezvous.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/options.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace tov_common::config {
namespace {

using norvane_test::LogCapture;
using testing_support::StoreTest;
using Servers = std::vector<std::string>;

// The two answers differ in form: server gets the port 21116 when a host name has none, while
// servers keeps its entries without an added port. The name becomes part of the test name, so it
// must be unique and made of letters, digits or underscores.
struct ChoiceCase {
  std::string name;
  std::optional<std::string> custom;  // none: the option has no value anywhere
  BuiltinRendezvous builtin;
  std::string best;  // Config2's rendezvous_server
  std::int32_t serial;
  std::string listed;  // the option "rendezvous-servers"
  std::string server;
  Servers servers;
};
// GoogleTest finds this through argument-dependent lookup and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class RendezvousChoice : public StoreTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(RendezvousChoice, ServerAndServerList) {
  const auto& c = GetParam();
  // Unset and empty are separate inputs, and SetUp leaves the defaults as they are, so an entry
  // already there has to go before the row is applied.
  erase_entry(default_settings(), "custom-rendezvous-server");
  if (c.custom) set_entry(default_settings(), "custom-rendezvous-server", *c.custom);
  {
    SharedConfig2& shared = shared_config2();
    std::unique_lock guard(shared.lock);
    shared.value.rendezvous_server = c.best;
    shared.value.serial = c.serial;
    if (!c.listed.empty()) shared.value.options["rendezvous-servers"] = c.listed;
  }
  EXPECT_EQ(get_rendezvous_server(c.builtin), c.server);
  EXPECT_EQ(get_rendezvous_servers(c.builtin), c.servers);
}

// The empty default server lets the choice move on to the measured server and the lists.
const BuiltinRendezvous kNoDefault{"", {"builtin.example.org"}};

// The rows follow the order of the sources: custom option, built-in default, best measured server,
// then the first listed server. BuiltinDefault wins over both a measured server and a list with
// serial 9. A list from the options counts only with a serial above 3, and entries without a dot
// are dropped: of the five in ServerListAboveTheSerialFloor three remain, the last with its
// leading space. If none remains, as with "alpha,,beta", the built-in servers are used. A measured
// server does not change the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousChoice,
    testing::Values(
        ChoiceCase{"CustomGetsThePort", "rs.example.org", kNoDefault, "best.example.org", 0, "",
                   "rs.example.org:21116", {"rs.example.org"}},
        ChoiceCase{"CustomWithPortUnchanged", "rs.example.org:3000", kNoDefault, "", 0, "",
                   "rs.example.org:3000", {"rs.example.org:3000"}},
        ChoiceCase{"Ipv6LiteralGetsNoPort", "::1", kNoDefault, "", 0, "", "::1", {"::1"}},
        ChoiceCase{"BuiltinDefault", "", {"192.0.2.10", {"192.0.2.10"}}, "best.example.org", 9,
                   "a.org,b.org", "192.0.2.10:21116", {"192.0.2.10"}},
        ChoiceCase{"BestMeasuredServer", std::nullopt, kNoDefault, "best.example.org", 0, "",
                   "best.example.org:21116", {"builtin.example.org"}},
        ChoiceCase{"FirstListedServer", "", kNoDefault, "", 0, "", "builtin.example.org:21116",
                   {"builtin.example.org"}},
        ChoiceCase{"ServerListAboveTheSerialFloor", "", kNoDefault, "", 4,
                   "a.example.org,b.example.org, c.example.org,,nodot", "a.example.org:21116",
                   {"a.example.org", "b.example.org", " c.example.org"}},
        ChoiceCase{"ServerListAtTheSerialFloorIgnored", "", kNoDefault, "", 3,
                   "a.example.org,b.example.org", "builtin.example.org:21116",
                   {"builtin.example.org"}},
        ChoiceCase{"NegativeSerialIgnoresTheList", "", kNoDefault, "", -5, "a.example.org",
                   "builtin.example.org:21116", {"builtin.example.org"}},
        ChoiceCase{"ServerListWithoutDotsFallsBack", "", kNoDefault, "", 7, "alpha,,beta",
                   "builtin.example.org:21116", {"builtin.example.org"}},
        ChoiceCase{"NothingAnywhere", "", {"", {}}, "", 0, "", ":21116", {}}),
    [](const auto& info) { return info.param.name; });

// Called without an argument, both getters use the values of builtin_rendezvous(), and the list is
// then the default server alone.
TEST_F(StoreTest, BuildUsesItsDefaultServer) {
  EXPECT_EQ(get_rendezvous_server(), builtin_rendezvous().default_server + ":21116");
  EXPECT_EQ(get_rendezvous_servers(), Servers{builtin_rendezvous().default_server});
}

// Answers below 3 are raised to 3, so -5 and 0 both give 3, while 4 stays 4.
TEST_F(StoreTest, SerialNeverBelowTheFloor) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 3}, {3, 3}, {-5, 3}, {4, 4}, {7, 7}};
  for (const auto& [stored, answered] : cases) {
    set_serial(stored);
    EXPECT_EQ(get_serial(), answered) << stored;
  }
}

// On a fresh record serial 0 is no change, just like the repeated NAT type. Storing serial 5
// writes the whole record, which is why nat_type 1 is back in a file that had been removed.
TEST_F(StoreTest, NatTypeAndSerialStoreOnlyChanges) {
  set_nat_type(1);
  EXPECT_EQ(get_nat_type(), 1);
  EXPECT_TRUE(file_exists("2"));
  remove_file("2");
  set_nat_type(1);
  set_serial(0);
  EXPECT_FALSE(file_exists("2"));
  set_serial(5);
  EXPECT_EQ(load_config2().serial, 5);
  EXPECT_EQ(load_config2().nat_type, 1);
}

class ServerLatencyTest : public StoreTest {
 protected:
  // Measurements are kept apart from the shared record, so the base SetUp does not reset them.
  // Left behind, they would take part in the next test's choice.
  void SetUp() override {
    StoreTest::SetUp();
    clear_server_latencies();
  }
  void TearDown() override {
    clear_server_latencies();
    StoreTest::TearDown();
  }
};

// Zero and negative latencies cannot win: with a at 300, b at 150, c at 0 and d at 151 the stored
// server is b.
TEST_F(ServerLatencyTest, SmallestPositiveLatencyBecomesTheStoredServer) {
  struct Case {
    std::vector<std::pair<std::string, std::int64_t>> latencies;
    std::string best;
  };
  const Case cases[] = {
      {{{"a", -1}}, ""},
      {{{"a", 0}, {"b", -1}}, ""},
      {{{"a", -1}, {"b", 150}}, "b"},
      {{{"a", 300}, {"b", 150}, {"c", 0}, {"d", 151}}, "b"},
      {{{"a", 300}, {"a", 100}, {"b", 150}}, "a"},  // a later value replaces an earlier one
  };
  for (const auto& c : cases) {
    // Clearing the measurements leaves the stored server alone, so both are emptied; otherwise a
    // row without a winner could see the server of an earlier row.
    clear_server_latencies();
    {
      SharedConfig2& shared = shared_config2();
      std::unique_lock guard(shared.lock);
      shared.value.rendezvous_server.clear();
    }
    for (const auto& [server, latency] : c.latencies) record_server_latency(server, latency);
    EXPECT_EQ(config2().rendezvous_server, c.best);
  }
}

TEST_F(ServerLatencyTest, StoresOnlyWhenTheBestServerChanges) {
  LogCapture log;
  record_server_latency("a.example.org", -1);
  EXPECT_FALSE(file_exists("2"));

  record_server_latency("b.example.org", 150);
  EXPECT_EQ(load_config2().rendezvous_server, "b.example.org");
  EXPECT_TRUE(log.contains("tov_common::config|debug|Update rendezvous_server in config to "
                           "b.example.org"));

  // With the file gone, 200 against the best 150 must not bring it back, while 100 makes a new
  // best and writes.
  remove_file("2");
  record_server_latency("a.example.org", 200);
  EXPECT_FALSE(file_exists("2"));

  record_server_latency("a.example.org", 100);
  EXPECT_EQ(load_config2().rendezvous_server, "a.example.org");
}

// No measurement gives 0, yet a lone -1 gives -1, so 0 is not a lower bound for the maximum.
TEST_F(ServerLatencyTest, MaxLatencyAndClearing) {
  EXPECT_EQ(max_server_latency(), 0);
  record_server_latency("a", -1);
  EXPECT_EQ(max_server_latency(), -1);
  record_server_latency("b", 150);
  EXPECT_EQ(max_server_latency(), 150);
  clear_server_latencies();
  EXPECT_EQ(max_server_latency(), 0);
  EXPECT_EQ(config2().rendezvous_server, "b");  // the best of the run stays stored
}

}  // namespace
}  // namespace tov_common::config
