// Results decode by their type, through scripted replies of the stand-in core.
#include <gtest/gtest.h>

#include "bridge_test_support.h"

namespace bridge_test {
namespace {

using kestrio::standin::Answer;
using nlohmann::json;

// Scripts one reply at a time and checks the C++ value that the bridge makes of it. The result
// type of the method decides the decoding: an optional turns null into nullopt, a list is decoded
// element by element, and a value that doesn't fit fails the call. Sync methods return the value
// directly, async ones through await, and a new script replaces the last one for the same
// operation. The two closing tests need no window: they decode hand-built port values and compare
// EventToUI values with each other.
TEST(Decoders, SyncResultsOfEveryScalarType) {
  Window window;
  auto& impl = *window.impl;
  const QUuid session = QUuid::createUuid();

  control::script("main_get_local_option", Answer{"Grüße"});
  EXPECT_EQ(impl.mainGetLocalOption("k"), "Grüße");
  control::script("main_get_local_option", Answer{""});
  EXPECT_EQ(impl.mainGetLocalOption("k"), "");
  control::script("is_custom_client", Answer{true});
  EXPECT_TRUE(impl.isCustomClient());
  control::script("get_double_click_time", Answer{-500});
  EXPECT_EQ(impl.getDoubleClickTime(), -500);
  control::script("version_to_number", Answer{int64_t{1} << 40});
  EXPECT_EQ(impl.versionToNumber("1.2.3"), int64_t{1} << 40);
  control::script("main_max_encrypt_len", Answer{128});
  EXPECT_EQ(impl.mainMaxEncryptLen(), 128u);
  control::script("session_get_conn_token", Answer{nullptr});
  EXPECT_EQ(impl.sessionGetConnToken(session), std::nullopt);
  control::script("session_get_conn_token", Answer{""});
  EXPECT_EQ(impl.sessionGetConnToken(session), std::string());
  EXPECT_EQ(control::liveSyncReplies(), 0u);
  EXPECT_EQ(control::foreignReleases(), 0u);
}

TEST(Decoders, AsyncResultsOfEveryType) {
  Window window;
  auto& impl = *window.impl;
  const QUuid session = QUuid::createUuid();

  control::script("session_get_remember", Answer{nullptr});
  EXPECT_EQ(await(impl.sessionGetRemember(session)), std::nullopt);
  control::script("session_get_remember", Answer{false});
  // An empty optional doesn't equal false, so this passes only if the reply came through as a
  // present false.
  EXPECT_EQ(await(impl.sessionGetRemember(session)), false);
  control::script("session_get_trackpad_speed", Answer{nullptr});
  EXPECT_EQ(await(impl.sessionGetTrackpadSpeed(session)), std::nullopt);
  control::script("session_get_trackpad_speed", Answer{250});
  EXPECT_EQ(await(impl.sessionGetTrackpadSpeed(session)), 250);
  control::script("cm_get_click_time", Answer{1.5e12});
  // Too large for 32 bits, so a result narrowed to an int on the way would show.
  EXPECT_DOUBLE_EQ(await(impl.cmGetClickTime()), 1.5e12);
  // Spelled out because empty braces would make a null in nlohmann json, not an empty list.
  control::script("main_get_socks", Answer{json::array()});
  EXPECT_TRUE(await(impl.mainGetSocks()).empty());
  control::script("main_get_socks", Answer{{"proxy", "", "pw"}});
  EXPECT_EQ(await(impl.mainGetSocks()), (std::vector<std::string>{"proxy", "", "pw"}));
  control::script("session_get_custom_image_quality", Answer{nullptr});
  EXPECT_EQ(await(impl.sessionGetCustomImageQuality(session)), std::nullopt);
  control::script("session_get_custom_image_quality", Answer{json::array()});
  // An empty list is present and must stay apart from the null above, which gives nullopt.
  EXPECT_EQ(await(impl.sessionGetCustomImageQuality(session)), std::vector<int32_t>{});
  control::script("session_get_custom_image_quality", Answer{{50, -1}});
  EXPECT_EQ(await(impl.sessionGetCustomImageQuality(session)), (std::vector<int32_t>{50, -1}));
  control::script("main_get_http_status", Answer{nullptr});
  EXPECT_EQ(await(impl.mainGetHttpStatus("u")), std::nullopt);
  control::script("main_check_mouse_time", Answer{nullptr});
  // A method without a result takes null as its normal reply.
  EXPECT_NO_THROW(await(impl.mainCheckMouseTime()));
}

TEST(Decoders, AValueOfTheWrongTypeFailsTheCall) {
  Window window;
  auto& impl = *window.impl;

  control::script("main_get_local_option", Answer{5});
  try {
    (void)impl.mainGetLocalOption("k");
    FAIL() << "no error";
  } catch (const bridge::BridgeError& error) {
    // The sync path wraps the type error in a BridgeError with this code; the async calls below
    // let ResultTypeError through as it is.
    EXPECT_EQ(error.code(), "EXECUTE_SYNC_ABORT");
  }
  // One element of the wrong type fails the whole list; the valid text before it isn't returned.
  control::script("main_get_socks", Answer{{"a", 1}});
  EXPECT_THROW(await(impl.mainGetSocks()), bridge::ResultTypeError);
  control::script("main_get_my_id", Answer{true});
  EXPECT_THROW(await(impl.mainGetMyId()), bridge::ResultTypeError);
  // versionToNumber takes this same number, but it is out of range for this result. The call has
  // to fail, since cutting 2^40 to 32 bits would give a plausible 0.
  control::script("get_double_click_time", Answer{int64_t{1} << 40});
  EXPECT_THROW((void)impl.getDoubleClickTime(), bridge::BridgeError);
  // The failed sync calls must have given their replies back as well.
  EXPECT_EQ(control::liveSyncReplies(), 0u);
}

TEST(Decoders, EventToUIFromItsArrays) {
  using engine::PortArray;
  using engine::PortValue;
  using Impl = bridge::KestrioImplCore;
  // The first element is the tag that picks the variant, and the fields follow it: 0 with a text,
  // 1 with a number, 2 with a number and a flag.
  EXPECT_EQ(Impl::_wire2api_event_to_ui(PortValue{PortArray{PortValue{0}, PortValue{std::string("{}")}}}),
            bridge::EventToUI::event("{}"));
  EXPECT_EQ(Impl::_wire2api_event_to_ui(PortValue{PortArray{PortValue{1}, PortValue{5}}}), bridge::EventToUI::rgba(5));
  // The number is passed as 64 bits here and as a plain int for tag 1, so both forms have to
  // decode.
  EXPECT_EQ(Impl::_wire2api_event_to_ui(PortValue{PortArray{PortValue{2}, PortValue{int64_t{1}}, PortValue{true}}}),
            bridge::EventToUI::texture(1, true));
  try {
    (void)Impl::_wire2api_event_to_ui(PortValue{PortArray{PortValue{3}, PortValue{5}}});
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    // An unknown tag raises a plain runtime_error with this text, not a ResultTypeError.
    EXPECT_STREQ(error.what(), "unreachable");
  }
  // Tag 2 needs two fields. An array that is too short must be reported, not read past its end.
  EXPECT_THROW((void)Impl::_wire2api_event_to_ui(PortValue{PortArray{PortValue{2}, PortValue{1}}}),
               bridge::ResultTypeError);
}

TEST(Decoders, EventToUIIsAValueWithTextForms) {
  using bridge::EventToUI;
  EXPECT_EQ(EventToUI::rgba(5), EventToUI::rgba(5));
  EXPECT_NE(EventToUI::rgba(5), EventToUI::rgba(6));
  // The number is 1 on both sides, so the variant itself has to count in the comparison.
  EXPECT_NE(EventToUI::rgba(1), EventToUI::texture(1, false));
  EXPECT_NE(EventToUI::texture(1, false), EventToUI::texture(1, true));
  // The text goes in as it is, without added quotes or escapes.
  EXPECT_EQ(EventToUI::event("{\"name\":\"x\"}").toString(), "EventToUI.event(field0: {\"name\":\"x\"})");
  EXPECT_EQ(EventToUI::rgba(5).toString(), "EventToUI.rgba(field0: 5)");
  EXPECT_EQ(EventToUI::texture(2, true).toString(), "EventToUI.texture(field0: 2, field1: true)");
}

}  // namespace
}  // namespace bridge_test
