/*
 * Checks which texts count as IPv4 or IPv6 whitelist entries and how a typed list becomes one
 * comma-joined value. An entry may carry a prefix length, and the table holds values on both sides
 * of its limits, such as /32 and /33. A list with a bad entry yields an empty value and that
 * entry's text.
 */
#include <gtest/gtest.h>

#include "common/widgets/dialog/whitelist_entries.h"

namespace {

TEST(WhitelistEntriesTest, AddressForms) {
  struct Case {
    std::string entry;
    bool ipv4;
    bool ipv6;
  };
  const std::vector<Case> cases = {
      {"1.2.3.4", true, false},     {"255.255.255.255", true, false}, {"0.0.0.0", true, false},
      {"10.0.0.0/8", true, false},  {"10.0.0.0/32", true, false},     {"10.0.0.0/0", false, false},
      {"10.0.0.0/33", false, false}, {"256.1.1.1", false, false},     {"01.2.3.4", false, false},
      {"1.2.3", false, false},      {"1.2.3.4.5", false, false},      {"::1", false, true},
      {"::1/128", false, true},     {"::1/129", false, false},        {"fe80::1:2/64", false, true},
      {"1:2:3:4:5:6:7:8", false, true}, {"1:2:3:4:5:6:7", false, false}, {"::ffff:1.2.3.4", false, false},
      {"example.com", false, false}, {"::1/0", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::isWhitelistIpv4(c.entry), c.ipv4) << c.entry;
    EXPECT_EQ(common::isWhitelistIpv6(c.entry), c.ipv6) << c.entry;
  }
}

TEST(WhitelistEntriesTest, ListsAreJoinedOrStopAtTheFirstBadEntry) {
  struct Case {
    std::string text;
    std::string value;
    // The first entry that is neither form; when it is set, value is empty even if good entries
    // came before it.
    std::string invalid;
  };
  // Semicolons, commas, spaces, tabs and line breaks all separate entries, and empty pieces
  // between them are dropped.
  const std::vector<Case> cases = {
      {"1.2.3.4 ; 10.0.0.0/8\n::1/128", "1.2.3.4,10.0.0.0/8,::1/128", ""},
      {"  \n ", "", ""},
      {"1.2.3.4,,\t5.6.7.8;", "1.2.3.4,5.6.7.8", ""},
      {"1.2.3.4 01.2.3.4 host", "", "01.2.3.4"},
      {"::1/129", "", "::1/129"},
      {"localhost", "", "localhost"},
      {"::ffff:1.2.3.4", "", "::ffff:1.2.3.4"},
  };
  for (const auto& c : cases) {
    const common::WhitelistParse parse = common::parseWhitelist(c.text);
    EXPECT_EQ(parse.value, c.value) << c.text;
    EXPECT_EQ(parse.invalidEntry, c.invalid) << c.text;
  }
}

}  // namespace
