// Window arguments, links and saved frames as texts: no window needed.
#include <gtest/gtest.h>

#include "common/connect.h"
#include "common/window_position.h"
#include "utils/multi_window_manager.h"

namespace {

using consts::WindowType;
using utils::SessionRequest;

// The JSON is compared as text, so key order counts and a null key differs from one left out. With
// nothing given, a session writes password and forceRelay as null and drops switch_uuid, isRDP,
// isSharedPassword and connToken, while a terminal also keeps isSharedPassword and connToken as
// nulls.
TEST(WindowArguments, KeysAndValuesByteForByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  SessionRequest none;
  SessionRequest all;
  all.password = "pw";
  all.forceRelay = true;
  all.switchUuid = "uuid";
  // False on purpose: the expected text still holds "isRDP":false, so a key appears because its
  // value was set, not because it is true.
  all.isRDP = false;
  all.isSharedPassword = true;
  all.connToken = "tok";
  SessionRequest relayOnly;
  // A relay choice of false has to come out as false, apart from the null that stands for no
  // choice.
  relayOnly.forceRelay = false;
  const std::vector<Case> cases = {
      {"remote, nothing given", utils::sessionArguments(WindowType::RemoteDesktop, "123", none).dump(),
       R"({"type":1,"id":"123","password":null,"forceRelay":null})"},
      {"port forward, every key", utils::sessionArguments(WindowType::PortForward, "123", all).dump(),
       R"({"type":4,"id":"123","password":"pw","forceRelay":true,"switch_uuid":"uuid","isRDP":false,"isSharedPassword":true,"connToken":"tok"})"},
      {"terminal, nothing given", utils::terminalArguments("123", none).dump(),
       R"({"type":5,"id":"123","password":null,"forceRelay":null,"isSharedPassword":null,"connToken":null})"},
      {"terminal, relay given", utils::terminalArguments("9", relayOnly).dump(),
       R"({"type":5,"id":"9","password":null,"forceRelay":false,"isSharedPassword":null,"connToken":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(LinkArguments, EveryFormOfTheScheme) {
  struct Case {
    std::string link;
    std::optional<QStringList> expected;
  };
  // The rows pin rules that are easy to break: "AbCdEfG" keeps its letter case,
  // "connection/new/987" gives the same option as "connect/987" would, and a bare id may be
  // followed by "/r" but not by "/other". In a query, "s%20cret" is decoded to "s cret", and relay
  // counts by its presence, so even "relay=0" yields "--relay".
  const std::vector<Case> cases = {
      {"kestrio://", QStringList{}},
      {"kestrio:///", QStringList{}},
      {"kestrio:////", QStringList{}},
      {"kestrio://123456789", QStringList{"--connect", "123456789"}},
      {"kestrio://123456789/", QStringList{"--connect", "123456789"}},
      {"kestrio://123456789/r", QStringList{"--connect", "123456789/r"}},
      {"kestrio://123456789/r?key=abc", QStringList{"--connect", "123456789/r?key=abc"}},
      {"kestrio://123/r@relay.example.com", QStringList{"--connect", "123/r@relay.example.com"}},
      {"kestrio://123456789/other", std::nullopt},
      {"kestrio://AbCdEfG", QStringList{"--connect", "AbCdEfG"}},
      {"kestrio://ab", std::nullopt},
      {"kestrio://connection/new/987", QStringList{"--connect", "987"}},
      {"kestrio://connect/555", QStringList{"--connect", "555"}},
      {"kestrio://connect/", std::nullopt},
      {"kestrio://file-transfer/555", QStringList{"--file-transfer", "555"}},
      {"kestrio://terminal-admin/555", QStringList{"--terminal-admin", "555"}},
      {"kestrio://config/x", std::nullopt},
      {"kestrio://password/x", std::nullopt},
      {"kestrio://123?Password=s%20cret&switch_uuid=u1&relay=0",
       QStringList{"--connect", "123", "--password", "s cret", "--switch_uuid", "u1", "--relay"}},
      {"kestrio://rdp/42?RELAY", QStringList{"--rdp", "42", "--relay"}},
      // Keys compare without ASCII case only: the Kelvin sign is no "k", as the log masker sees it too.
      {"kestrio://123/r?KEY=abc", QStringList{"--connect", "123/r?key=abc"}},
      {"kestrio://123/r?\u212Aey=abc", QStringList{"--connect", "123/r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto parsed = common::parseLink(c.link);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(common::urlLinkToCmdArgs(*parsed), c.expected);
  }
  EXPECT_FALSE(common::parseLink("not a link"));
}

// One wrong field makes the whole frame unreadable: a width of 800 instead of 800.0, or a flag
// holding "no". A null flag is accepted, and an empty text gives no frame instead of an error.
TEST(SavedFrame, ReadOnlyRealNumbersAndFlags) {
  struct Case {
    std::string text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {R"({"width":800.0,"height":600.0,"offsetWidth":10.0,"offsetHeight":20.0,"isMaximized":false,"isFullscreen":null})", true},
      {R"({"width":800,"height":600.0,"offsetWidth":10.0,"offsetHeight":20.0,"isMaximized":false,"isFullscreen":false})", false},
      {R"({"width":800.0,"height":600.0,"offsetWidth":10.0,"offsetHeight":20.0,"isMaximized":"no","isFullscreen":false})", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(common::LastWindowPosition::loadFromString(c.text).has_value(), c.readable);
  }
  // The values go by position: width, height, left and top offset, maximised, fullscreen. One
  // offset and one flag are left unset so that the text must carry them as null and the reader
  // must take them back.
  common::LastWindowPosition frame{800.0, 600.0, 10.5, std::nullopt, true, std::nullopt};
  EXPECT_EQ(frame.toString(),
            R"({"width":800.0,"height":600.0,"offsetWidth":10.5,"offsetHeight":null,"isMaximized":true,"isFullscreen":null})");
  // Reads back what was just written, which holds only while whole numbers are written with their
  // decimal part: 800.0 written as 800 would be refused.
  auto back = common::LastWindowPosition::loadFromString(frame.toString());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(frame));
}

}  // namespace
