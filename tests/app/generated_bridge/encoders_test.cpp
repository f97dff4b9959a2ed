// Arguments cross into the stand-in core, which records them as it decoded them.
#include <gtest/gtest.h>

#include "bridge_test_support.h"

namespace bridge_test {
namespace {

using nlohmann::json;

json lastArgs(const std::string& operation) {
  const auto calls = control::callsOf(operation);
  if (calls.empty()) return "no call";
  return calls.back().values();
}

TEST(Encoders, TextsCrossAsTheirUtf8Bytes) {
  Window window;
  // The length is given because the text holds a NUL: 3 + 1 + 6 = 10 bytes. Without it the string
  // would stop after "nul".
  const std::string cases[] = {"", "plain", "Grüße, 世界 😀", std::string("nul\0inside", 10)};
  for (const std::string& text : cases) {
    (void)window.impl->mainSetOption(text, text);
    EXPECT_EQ(lastArgs("main_set_option"), json::array({text, text})) << text;
  }
}

TEST(Encoders, OptionalTextsKeepAbsentApartFromEmpty) {
  Window window;
  const std::optional<std::string> cases[] = {std::nullopt, std::string(), std::string("{\"a\":1}")};
  for (const auto& body : cases) {
    (void)window.impl->mainHttpRequest("https://h/api", "post", body, "{}");
    // The body is the third argument; an absent one must arrive as null and an empty one as a
    // text.
    EXPECT_EQ(lastArgs("main_http_request")[2], body ? json(*body) : json(nullptr));
  }
}

TEST(Encoders, ListsKeepOrderAndMayBeEmpty) {
  Window window;
  const QUuid session = QUuid::createUuid();
  (void)window.impl->queryOnlines({});
  // The outer array is the argument list, the inner one the empty list that was passed.
  EXPECT_EQ(lastArgs("query_onlines"), json::array({json::array()}));
  (void)window.impl->queryOnlines({"b", "", "ä"});
  EXPECT_EQ(lastArgs("query_onlines"), json::array({json::array({"b", "", "ä"})}));
  (void)window.impl->sessionSwitchDisplay(true, session, {});
  EXPECT_EQ(lastArgs("session_switch_display")[2], json::array());
  (void)window.impl->sessionSwitchDisplay(true, session, {2, -1, 0});
  EXPECT_EQ(lastArgs("session_switch_display")[2], json::array({2, -1, 0}));
}

TEST(Encoders, SessionIdCrossesAsItsSixteenBytesInTextOrder) {
  Window window;
  // The digits differ from byte to byte, so a swap shows. QUuid keeps its first three fields as
  // integers, and a plain memory copy on a little-endian machine would begin 33221100-5544-7766.
  const QUuid session(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
  (void)window.impl->sessionRefresh(session, 7);
  EXPECT_EQ(lastArgs("session_refresh"), json::array({"00112233-4455-6677-8899-aabbccddeeff", 7}));
}

TEST(Encoders, BytesAndNumbersKeepTheirValues) {
  Window window;
  (void)window.impl->pluginEvent("id", "", {});
  EXPECT_EQ(lastArgs("plugin_event")[2], json({{"bytes", json::array()}}));
  (void)window.impl->pluginEvent("id", "peer", {0, 127, 255});
  // 255 would come back as -1 if the bytes were taken as signed.
  EXPECT_EQ(lastArgs("plugin_event")[2], json({{"bytes", {0, 127, 255}}}));
  (void)window.impl->mainTestWallpaper(uint64_t{1} << 40);
  EXPECT_EQ(lastArgs("main_test_wallpaper"), json::array({uint64_t{1} << 40}));
  (void)window.impl->sessionOpenTerminal(QUuid::createUuid(), -3, 4000000000u, 0);
  EXPECT_EQ(lastArgs("session_open_terminal")[1], -3);
  // Above the signed 32-bit maximum of 2147483647; read as signed it would arrive as -294967296.
  EXPECT_EQ(lastArgs("session_open_terminal")[2], 4000000000u);
}

TEST(Encoders, OperationsWithoutArgumentsPassOnlyThePortOrNothing) {
  Window window;
  (void)window.impl->mainGetError();
  (void)window.impl->isIncomingOnly();
  const auto async = control::callsOf("main_get_error");
  const auto sync = control::callsOf("is_incoming_only");
  ASSERT_EQ(async.size(), 1u);
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_TRUE(async[0].args.empty());
  // An async call passes a port for its reply even when it has no arguments; a sync call answers
  // by its return value and has none.
  EXPECT_TRUE(async[0].port.has_value());
  EXPECT_TRUE(sync[0].args.empty());
  EXPECT_FALSE(sync[0].port.has_value());
}

}  // namespace
}  // namespace bridge_test
