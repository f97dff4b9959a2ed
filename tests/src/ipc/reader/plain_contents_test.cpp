// Plain contents: the three small records, numbers, texts, pairs, byte arrays, the option map.
#include <gtest/gtest.h>

#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using K = ReadFailureKind;

// A Login content with every field; `replace` swaps in one "key":value text.
std::string login_content(std::string_view extra = "") {
  // The text in `extra` lands just before the closing id field, so it has to bring its own
  // trailing comma, as `"extra":[1],` does. Two other tests depend on the layout: one cuts
  // `"from_switch":true,` off right after the opening brace, and one looks for the first "-1",
  // which is the id.
  return std::string(R"({"from_switch":true,"privacy_mode":false,"block_input":true,"recording":false,)"
                     R"("restart":true,"file_transfer_enabled":false,"file":true,"audio":false,)"
                     R"("clipboard":true,"keyboard":false,"port_forward":"pf","authorized":true,)"
                     R"("avatar":"av","name":"Ann","peer_id":"123456789","is_terminal":false,)"
                     R"("is_view_camera":true,"is_file_transfer":false,)") +
         std::string(extra) + R"("id":-1})";
}

// The keys here come in an order unlike the writer's, which starts a Login with its id, so a pass
// shows that fields are found by name. The second text also carries an unknown key holding a
// nested array, and that value has to be skipped for the read to succeed.
TEST(PlainContents, LoginReadsAllFieldsInAnyOrderOnBothPaths) {
  for (const auto& json : {tag_first("Login", login_content()),
                           content_first("Login", login_content(R"("extra":[1,{"a":null}],)"))}) {
    auto login = read_as<data::Login>(json);
    ASSERT_TRUE(login) << json;
    EXPECT_EQ(login->id, -1);
    EXPECT_TRUE(login->is_view_camera);
    EXPECT_EQ(login->peer_id, "123456789");
    EXPECT_EQ(login->name, "Ann");
    EXPECT_EQ(login->port_forward, "pf");
    EXPECT_TRUE(login->from_switch);
    EXPECT_FALSE(login->privacy_mode);
  }
}

// One refusal: the content is raw JSON text, pasted unquoted into the message, and the kind is the
// one expected from both orders of tag and content. A content whose kind depends on the order
// cannot go in such a table.
struct Refused {
  std::string tag;
  std::string content;
  K kind;
};

// Each case is refused alike whether the content follows or precedes its tag.
void expect_refused_on_both_paths(const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(read_failure_kind(tag_first(c.tag, c.content)), c.kind) << c.tag << " " << c.content;
    EXPECT_EQ(read_failure_kind(content_first(c.tag, c.content)), c.kind)
        << c.tag << " " << c.content << " (content first)";
  }
}

TEST(PlainContents, RecordsRefuseMissingRepeatedAndWrongFields) {
  std::string without_from_switch = login_content();
  // Erasing starts at index 1 to keep the opening brace, and the length covers the field's comma,
  // so the rest is still valid JSON with one field gone.
  without_from_switch.erase(1, std::string(R"("from_switch":true,)").size());
  std::string id_too_large = login_content();
  // 2147483648 is one more than the largest 32-bit signed value. It is still a whole number, so
  // the refusal is InvalidValue and not InvalidType.
  id_too_large.replace(id_too_large.find("-1"), 2, "2147483648");
  // In the second row the repeated "authorized" also has a wrong value, 1, yet the repetition is
  // what gets reported. The row with an array shows that Login has no positional form. An empty
  // ChatMessage object lacks its text, while a null in place of the text is a wrong type.
  expect_refused_on_both_paths({
      {"Login", without_from_switch, K::MissingField},
      {"Login", login_content(R"("authorized":1,)"), K::DuplicateField},
      {"Login", id_too_large, K::InvalidValue},
      {"Login", "[1,false,false,false,\"a\",\"b\",\"c\",true,\"d\",true,true,true,true,true,"
                "true,true,true,true,true]",
       K::InvalidType},
      {"ChatMessage", R"({"text":"a","text":"b"})", K::DuplicateField},
      {"ChatMessage", R"({})", K::MissingField},
      {"ChatMessage", R"({"text":null})", K::InvalidType},
      {"ChatMessage", R"(null)", K::InvalidType},
      {"SwitchPermission", R"({"name":"keyboard"})", K::MissingField},
      {"SwitchPermission", R"({"name":"keyboard","enabled":1})", K::InvalidType},
  });
}

TEST(PlainContents, RecordFieldsRefuseWrongKinds) {
  for (const char* field : {R"("authorized":1)", R"("peer_id":null)", R"("id":1.0)",
                            R"("id":"1")", R"("name":[])"}) {
    std::string content = login_content();
    // The key is cut out up to and including its colon. Its opening quote matters: `"id":` does
    // not match inside `"peer_id":`, where an underscore stands before the id.
    const std::string key = std::string(field).substr(0, std::string(field).find(':') + 1);
    const auto at = content.find(key);
    // The old value runs to the next comma or closing brace; for id, the last field, it is the
    // brace. This works because no value in the Login text contains either character.
    const auto end = content.find_first_of(",}", at);
    content.replace(at, end - at, field);
    EXPECT_EQ(read_failure_kind(tag_first("Login", content)), K::InvalidType) << content;
  }
}

TEST(PlainContents, SmallRecordsRead) {
  auto chat = read_as<data::ChatMessage>(tag_first("ChatMessage", R"({"text":"hi \u00e9"})"));
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->text, "hi \xC3\xA9");
  auto permission = read_as<data::SwitchPermission>(
      content_first("SwitchPermission", R"({"enabled":true,"name":"audio"})"));
  ASSERT_TRUE(permission);
  EXPECT_EQ(*permission, (data::SwitchPermission{"audio", true}));
}

TEST(PlainContents, NumbersKeepTheirRanges) {
  // 4294967295 is 2^32 - 1, the top of the unsigned 32-bit range; 4294967296 and -1 are refused
  // further down. A null gives a message whose value is empty, not a failure.
  EXPECT_EQ(read_as<data::UserSid>(tag_first("UserSid", "4294967295"))->value, 4294967295u);
  EXPECT_FALSE(read_as<data::UserSid>(tag_first("UserSid", "null"))->value);
  EXPECT_EQ(read_as<data::ClickTime>(tag_first("ClickTime", "-5"))->value, -5);
  EXPECT_EQ(read_as<data::ClickTime>(tag_first("ClickTime", "9223372036854775807"))->value,
            INT64_MAX);
  EXPECT_EQ(read_as<data::MouseMoveTime>(tag_first("MouseMoveTime", "-9223372036854775808"))->value,
            INT64_MIN);
  EXPECT_EQ(read_as<data::ControllingSessionCount>(
                tag_first("ControllingSessionCount", "18446744073709551615"))
                ->value,
            UINT64_MAX);
  EXPECT_EQ(read_as<data::ControllingSessionCount>(tag_first("ControllingSessionCount", "0"))->value,
            0u);
  EXPECT_EQ(read_as<data::NatType>(tag_first("NatType", "-2147483648"))->value, INT32_MIN);
  // An integer outside the field's range is InvalidValue, and a number that is not an integer is
  // InvalidType. 1e2 counts as the latter although it equals 100, and so does -0. The two large
  // numbers differ for a reason of size: 2^63 still fits an unsigned 64-bit integer and is merely
  // out of range for ClickTime, while 2^64 fits no 64-bit integer and is InvalidType.
  expect_refused_on_both_paths({
      {"UserSid", "-1", K::InvalidValue},
      {"UserSid", "4294967296", K::InvalidValue},
      {"NatType", "2147483648", K::InvalidValue},
      {"ClickTime", "9223372036854775808", K::InvalidValue},
      {"ClickTime", "1.5", K::InvalidType},
      {"ClickTime", "1e2", K::InvalidType},
      {"ClickTime", "-0", K::InvalidType},
      {"ClickTime", "null", K::InvalidType},
      {"ClickTime", "\"5\"", K::InvalidType},
      {"ControllingSessionCount", "-1", K::InvalidValue},
      {"ControllingSessionCount", "18446744073709551616", K::InvalidType},
  });
  // ClickTime needs a content, so leaving out "c" is an error; Options accepts the same omission.
  EXPECT_EQ(read_failure_kind(R"({"t":"ClickTime"})"), K::MissingField);
}

TEST(PlainContents, TextsAndPairs) {
  EXPECT_EQ(read_as<data::Theme>(tag_first("Theme", R"("")"))->value, "");
  EXPECT_EQ(read_as<data::CmErr>(content_first("CmErr", R"("a\"b\\c\/d\n")"))->value,
            "a\"b\\c/d\n");
  // The content is a JSON string that happens to hold JSON, and it stays text: the braces are not
  // parsed.
  EXPECT_EQ(read_as<data::HwCodecConfig>(tag_first("HwCodecConfig", R"("{}")"))->value, "{}");
  auto log = read_as<data::FileTransferLog>(tag_first("FileTransferLog", R"(["a","b"])"));
  EXPECT_EQ(log->value, (std::pair<std::string, std::string>{"a", "b"}));
  auto online = read_as<data::OnlineStatus>(tag_first("OnlineStatus", "[5,true]"));
  EXPECT_EQ(online->value, (std::pair<std::int64_t, bool>{5, true}));
  auto config = read_as<data::Config>(tag_first("Config", R"(["id",null])"));
  EXPECT_EQ(*config, (data::Config{"id", std::nullopt}));
  config = read_as<data::Config>(content_first("Config", R"(["id","v"])"));
  EXPECT_EQ(*config, (data::Config{"id", "v"}));
  // Pairs must have both elements, even where the second may be null: `["id"]` is refused though
  // `["id",null]` reads. Truth values are not taken from numbers, so `[5,1]` fails on its second
  // element.
  expect_refused_on_both_paths({
      {"Theme", "null", K::InvalidType},
      {"Theme", "5", K::InvalidType},
      {"OnlineStatus", "[5]", K::InvalidLength},
      {"OnlineStatus", "[5.0,true]", K::InvalidType},
      {"OnlineStatus", "[5,1]", K::InvalidType},
      {"Config", R"(["id"])", K::InvalidLength},
      {"Config", R"({"id":null})", K::InvalidType},
      {"WaylandScreencastRestoreToken", R"(["a",2])", K::InvalidType},
  });
  // With one element too many the kind depends on the path: TrailingCharacters from the text,
  // InvalidLength from a kept value. That is why these two checks stand outside the shared table.
  EXPECT_EQ(read_failure_kind(tag_first("Config", R"(["a",null,null])")),
            K::TrailingCharacters);
  EXPECT_EQ(read_failure_kind(content_first("Config", R"(["a",null,null])")), K::InvalidLength);
}

TEST(PlainContents, OptionsMap) {
  auto options = read_as<data::Options>(
      tag_first("Options", R"({"a":"1","b":"2","a":"3"})"));
  ASSERT_TRUE(options && options->value);
  // A repeated key in a map is not an error, unlike a repeated record field: the later value wins,
  // so "a" goes from "1" to "3".
  EXPECT_EQ(*options->value, (TextMap{{"a", "3"}, {"b", "2"}}));
  options = read_as<data::Options>(content_first("Options", R"({"a":"1","a":"3"})"));
  EXPECT_EQ(*options->value, (TextMap{{"a", "3"}}));
  // An empty object gives a present, empty map, while a null or an absent content gives no map at
  // all. Callers can tell these two states apart.
  EXPECT_EQ(read_as<data::Options>(tag_first("Options", "{}"))->value, TextMap{});
  EXPECT_FALSE(read_as<data::Options>(tag_first("Options", "null"))->value);
  EXPECT_FALSE(read_as<data::Options>(R"({"t":"Options"})")->value);
  expect_refused_on_both_paths({
      {"Options", R"({"a":null})", K::InvalidType},
      {"Options", R"({"a":1})", K::InvalidType},
      {"Options", R"(["a"])", K::InvalidType},
  });
  // These three are broken JSON and not wrong contents: a comma before the closing brace, a
  // missing colon and a key that is not a string. The first has a kind of its own.
  EXPECT_EQ(read_failure_kind(tag_first("Options", R"({"a":"1",})")), K::TrailingComma);
  EXPECT_EQ(read_failure_kind(tag_first("Options", R"({"a" "1"})")), K::Syntax);
  EXPECT_EQ(read_failure_kind(tag_first("Options", R"({1:"1"})")), K::Syntax);
}

TEST(PlainContents, ByteArrays) {
  EXPECT_EQ(read_as<data::RawMessage>(tag_first("RawMessage", "[]"))->value, Bytes{});
  EXPECT_EQ(read_as<data::RawMessage>(content_first("RawMessage", "[0,255,7]"))->value,
            (Bytes{0, 255, 7}));
  auto key = read_as<data::ConfirmedKey>(tag_first("ConfirmedKey", "[[1,2],[]]"));
  // The outer array must have exactly two elements, but either byte array may be empty, so
  // `[[1,2],[]]` reads and `[]` is an InvalidLength.
  EXPECT_EQ(key->value, (std::pair<Bytes, Bytes>{{1, 2}, {}}));
  EXPECT_FALSE(read_as<data::ConfirmedKey>(tag_first("ConfirmedKey", "null"))->value);
  // Bytes are integers from 0 to 255: 256 and -1 are InvalidValue, 1.0 and null are InvalidType.
  // RawMessage does not take text for bytes, which the elements of RemoveTrustedDevices do.
  expect_refused_on_both_paths({
      {"ConfirmedKey", "[[256],[]]", K::InvalidValue},
      {"ConfirmedKey", "[]", K::InvalidLength},
      {"RawMessage", R"("abc")", K::InvalidType},
      {"RawMessage", "[-1]", K::InvalidValue},
      {"RawMessage", "[1.0]", K::InvalidType},
      {"RawMessage", "[null]", K::InvalidType},
  });
}

}  // namespace
}  // namespace libkestrio::ipc::testing
