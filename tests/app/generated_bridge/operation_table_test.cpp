// The operation table: its counts, the facade's naming rule, and every operation's arguments
// crossing to the stand-in core in order and with their types.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "bridge_test_support.h"
#include "roundtrip_calls.h"

namespace bridge_test {
namespace {

struct TableRow {
  std::string name;
  std::string kind;
};

std::vector<TableRow> readTable() {
  std::ifstream table(OPERATION_TABLE);
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    TableRow row;
    std::getline(cells, row.name, '\t');
    std::getline(cells, row.kind, '\t');
    rows.push_back(row);
  }
  return rows;
}

// Lower camel case, with a word boundary at each underscore and after digits.
std::string facadeName(const std::string& operation) {
  std::string name;
  bool upper = false;
  char previous = '_';
  for (char c : operation) {
    if (c == '_') {
      upper = true;
    } else {
      const bool afterDigit = std::isdigit(static_cast<unsigned char>(previous)) && std::isalpha(static_cast<unsigned char>(c));
      name += (upper || afterDigit) && !name.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
    previous = c;
  }
  return name;
}

TEST(OperationTable, HoldsThreeHundredAndOneOperationsOfTheThreeKinds) {
  std::map<std::string, int> kinds;
  const auto rows = readTable();
  for (const TableRow& row : rows) ++kinds[row.kind];
  EXPECT_EQ(rows.size(), 301u);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"async", 204}, {"sync", 94}, {"stream", 3}}));
  EXPECT_EQ(roundTripCalls().size(), rows.size());
}

TEST(OperationTable, FacadeNamesFollowTheNamingRule) {
  EXPECT_EQ(facadeName("main_get_local_option"), "mainGetLocalOption");
  EXPECT_EQ(facadeName("main_generate2fa"), "mainGenerate2Fa");
  EXPECT_EQ(facadeName("main_has_valid_2fa_sync"), "mainHasValid2FaSync");
  for (const RoundTripCall& call : roundTripCalls()) {
    EXPECT_EQ(call.method, facadeName(call.operation));
  }
}

TEST(OperationTable, EveryOperationsArgumentsRoundTripThroughTheCore) {
  Window window;
  for (const RoundTripCall& call : roundTripCalls()) {
    control::reset();
    call.invoke(*window.impl);
    const auto recorded = control::callsOf(call.operation);
    ASSERT_EQ(recorded.size(), 1u) << call.operation;
    EXPECT_EQ(recorded[0].values(), nlohmann::json::parse(call.expectedArgs)) << call.operation;
  }
  runUntil([] { return false; }, 100ms);  // lets the replies of the async calls in
}

}  // namespace
}  // namespace bridge_test
