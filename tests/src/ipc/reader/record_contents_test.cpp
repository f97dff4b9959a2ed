// Record, tuple, optional and nested contents, and the whiteboard events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using K = ReadFailureKind;

// Reads `content` for `tag` on both paths and checks both give `expected`.
template <class T>
void expect_both_paths(std::string_view tag, std::string_view content, const T& expected) {
  // A pass means that the order of "t" and "c" makes no difference to the message.
  auto after = read_as<T>(tag_first(tag, content));
  auto before = read_as<T>(content_first(tag, content));
  // The assertion leaves only this helper, before the empty results are dereferenced; the calling
  // test goes on with its next check.
  ASSERT_TRUE(after && before) << tag << " " << content;
  EXPECT_EQ(*after, expected) << tag << " " << content;
  EXPECT_EQ(*before, expected) << tag << " " << content << " (content first)";
}

// This asks only for a refusal on each path, whatever its kind, so contents whose kind differs by
// path can use it. If the text reads after all, read_failure_kind adds a failure of its own that
// names the variant.
void expect_refused_on_both_paths(std::string_view tag, std::string_view content) {
  EXPECT_TRUE(read_failure_kind(tag_first(tag, content))) << tag << " " << content;
  EXPECT_TRUE(read_failure_kind(content_first(tag, content))) << tag << " " << content;
}

TEST(RecordContents, TruthValuesAndOptionalTruthValues) {
  expect_both_paths("VoiceCallResponse", "true", data::VoiceCallResponse{true});
  expect_both_paths("ClipboardFileEnabled", "false", data::ClipboardFileEnabled{false});
  // A plain truth value has no empty state, so null is refused here, while
  // ControlPermissionsRemoteModify takes null as "no value" and keeps it distinct from false.
  expect_refused_on_both_paths("VoiceCallResponse", "null");
  EXPECT_EQ(read_failure_kind(R"({"t":"VoiceCallResponse"})"), K::MissingField);
  expect_both_paths("ControlPermissionsRemoteModify", "null",
                    data::ControlPermissionsRemoteModify{std::nullopt});
  expect_both_paths("ControlPermissionsRemoteModify", "false",
                    data::ControlPermissionsRemoteModify{false});
  expect_both_paths("VideoConnCount", "3", data::VideoConnCount{3});
  // The count is optional but unsigned, so -3 is refused and does not wrap round to a huge number.
  expect_refused_on_both_paths("VideoConnCount", "-3");
}

TEST(RecordContents, Tuples) {
  const std::string uuid = R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")";
  expect_both_paths("SwitchSidesUuid", "[" + uuid + R"(,"x",null])",
                    data::SwitchSidesUuid{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "x", {}});
  expect_both_paths("SwitchSidesUuid", "[" + uuid + R"(,"x",true])",
                    data::SwitchSidesUuid{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "x", true});
  // The third element may be null but may not be left out, and a fourth is refused as well: the
  // array must have exactly three.
  expect_refused_on_both_paths("SwitchSidesUuid", "[" + uuid + R"(,"x"])");
  expect_refused_on_both_paths("SwitchSidesUuid", "[" + uuid + R"(,"x",null,1])");
  expect_both_paths("InstallOption", R"(["a","b"])",
                    data::InstallOption{std::pair<std::string, std::string>{"a", "b"}});
  expect_both_paths("InstallOption", "null", data::InstallOption{});
  expect_refused_on_both_paths("InstallOption", R"(["a"])");
  // A variant without content may still carry `"c":null`, and that may come before its tag. A
  // repeated tag is refused even when both copies agree.
  expect_both_paths("PrivacyModeState", R"([7,{"c":null,"t":"OffByPeer"},"impl"])",
                    data::PrivacyModeState{7, PrivacyModeState::OffByPeer, "impl"});
  expect_refused_on_both_paths("PrivacyModeState", R"([7,{"t":"OffByPeer","t":"OffByPeer"},"impl"])");
}

TEST(RecordContents, SocksAndSocksWs) {
  expect_both_paths("Socks", "null", data::Socks{});
  expect_both_paths("Socks", R"({"proxy":"p:1","username":"u","password":"pw"})",
                    data::Socks{Socks5Server{"p:1", "u", "pw"}});
  using SocksPair = std::pair<std::optional<Socks5Server>, std::string>;
  expect_both_paths("SocksWs", R"([null,"Y"])", data::SocksWs{SocksPair{std::nullopt, "Y"}});
  // The proxy record fills in what is missing: with only "proxy" given, the user name and password
  // come out empty. Most records in these tests refuse a missing field instead.
  expect_both_paths("SocksWs", R"([{"proxy":"h"},"N"])",
                    data::SocksWs{SocksPair{Socks5Server{"h", "", ""}, "N"}});
  expect_both_paths("SocksWs", "null", data::SocksWs{});
  // Null and an absent content both leave the pair empty, which differs from `[null,"Y"]`, a
  // present pair without a proxy.
  EXPECT_FALSE(read_as<data::SocksWs>(R"({"t":"SocksWs"})")->value);
  expect_refused_on_both_paths("SocksWs", R"(["x","Y"])");
}

TEST(RecordContents, FileTransferRecords) {
  // The unknown key "foo" is ignored, and the numbers 1 to 5 are distinct so that two swapped
  // fields would show.
  expect_both_paths("FileDigestFromCM",
                    R"({"id":1,"file_num":2,"last_modified":3,"file_size":4,"is_resume":true,"conn_id":5,"foo":{}})",
                    data::FileDigestFromCM{1, 2, 3, 4, true, 5});
  const std::string digest =
      R"({"id":1,"file_num":2,"last_modified":3,"file_size":4,"is_resume":true,"conn_id":5})";
  // Each pair names a correct field and its broken form: a negative size, an id one above the
  // 32-bit maximum and an id written as a fraction. The search for `"id":1` finds the first field,
  // since conn_id has an underscore where the quote would be.
  for (const auto& [field, wrong] : {std::pair{R"("file_size":4)", R"("file_size":-1)"},
                                     std::pair{R"("id":1)", R"("id":2147483648)"},
                                     std::pair{R"("id":1)", R"("id":1.0)"}}) {
    std::string content = digest;
    content.replace(content.find(field), std::string(field).size(), wrong);
    expect_refused_on_both_paths("FileDigestFromCM", content);
  }
  // Repeating "err" is refused although both values have the right type.
  expect_refused_on_both_paths("FileReadError",
                               R"({"id":1,"file_num":2,"err":"a","err":"b","conn_id":3})");
  expect_both_paths("FileReadError", R"({"conn_id":3,"err":"gone","file_num":2,"id":1})",
                    data::FileReadError{1, 2, "gone", 3});
  // The text carries a block of three bytes, yet the expected message has an empty one: the reader
  // treats "data" as something to ignore. Blocks do not travel in this message, and the writer
  // leaves the key out.
  expect_both_paths("FileBlockFromCM",
                    R"({"id":1,"file_num":2,"data":[1,2,3],"compressed":true,"conn_id":4})",
                    data::FileBlockFromCM{1, 2, {}, true, 4});
  expect_both_paths("FileReadDone", R"({"id":1,"file_num":2,"conn_id":3})",
                    data::FileReadDone{1, 2, 3});
  expect_refused_on_both_paths("FileReadDone", R"({"id":1,"file_num":2})");
  // The three numbers would fit the fields by position, but this record reads only from an object.
  expect_refused_on_both_paths("FileReadDone", R"([1,2,3])");
}

TEST(RecordContents, Outcomes) {
  // The object is left open after "result", so each case appends its outcome and one more closing
  // brace.
  const std::string head = R"({"id":1,"file_num":2,"include_hidden":false,"conn_id":3,"result":)";
  expect_both_paths("ReadJobInitResult", head + R"({"Ok":[0,255]}})",
                    data::ReadJobInitResult{1, 2, false, 3, ResultOk{{0, 255}}});
  expect_both_paths("ReadJobInitResult", head + R"({"Err":"denied"}})",
                    data::ReadJobInitResult{1, 2, false, 3, ResultErr{"denied"}});
  // An outcome is an object with exactly one key, Ok or Err. These break that in turn: a byte
  // above 255, both keys, no key, a bare name, an unknown name, and text where Ok needs a byte
  // array.
  for (const char* wrong : {R"({"Ok":[256]})", R"({"Ok":[],"Err":"x"})", R"({})", R"("Ok")",
                            R"({"Fine":[]})", R"({"Ok":"abc"})"}) {
    expect_refused_on_both_paths("ReadJobInitResult", head + wrong + "}");
  }
  expect_both_paths("AllFilesResult", R"({"id":1,"conn_id":2,"path":"/p","result":{"Err":"e"}})",
                    data::AllFilesResult{1, 2, "/p", ResultErr{"e"}});
}

TEST(RecordContents, RemoveTrustedDevices) {
  // An element may be text or an array of numbers, and the two can be mixed: "abc" gives the bytes
  // 61 62 63. A bare number is neither and is refused.
  expect_both_paths("RemoveTrustedDevices", R"(["abc",[1,2]])",
                    data::RemoveTrustedDevices{{Bytes{'a', 'b', 'c'}, Bytes{1, 2}}});
  expect_both_paths("RemoveTrustedDevices", "[]", data::RemoveTrustedDevices{});
  expect_refused_on_both_paths("RemoveTrustedDevices", "null");
  expect_refused_on_both_paths("RemoveTrustedDevices", "[1]");
  expect_refused_on_both_paths("RemoveTrustedDevices", "[[256]]");
}

TEST(RecordContents, NestedEnvelopes) {
  expect_both_paths("Mouse", R"({"t":"Refresh"})", data::Mouse{mouse::Refresh{}});
  // The array form is the tag followed by the content, and it needs both elements:
  // `["Refresh",null]` reads and `["Refresh"]` does not, though the object form may drop "c".
  expect_both_paths("Mouse", R"(["Refresh",null])", data::Mouse{mouse::Refresh{}});
  expect_refused_on_both_paths("Mouse", R"({"t":"MoveTo"})");
  expect_refused_on_both_paths("Mouse", R"(["Refresh"])");
  expect_refused_on_both_paths("Mouse", "null");
  expect_refused_on_both_paths("Mouse", R"("Refresh")");
  expect_refused_on_both_paths("Mouse", R"({"c":null})");
  // ConnCount has an optional content, so the tag alone reads as an empty count; MoveTo above
  // needs its position and is refused without it.
  expect_both_paths("DataPortableService", R"({"x":1,"t":"ConnCount"})",
                    data::DataPortableService{portable::ConnCount{}});
}

TEST(Whiteboard, ReadsTheThreeEvents) {
  expect_both_paths("Whiteboard", R"(["room",{"t":"Clear"}])",
                    data::Whiteboard{"room", whiteboard::Clear{}});
  expect_both_paths("Whiteboard", R"(["room",{"t":"Exit","c":null}])",
                    data::Whiteboard{"room", whiteboard::Exit{}});
  // The tag may also be an object with the variant's name as key and null as value.
  expect_both_paths("Whiteboard", R"(["room",{"t":{"Exit":null}}])",
                    data::Whiteboard{"room", whiteboard::Exit{}});
  // One expected cursor serves the object form, the array form and the form with an extra tag. Its
  // argb is the unsigned 32-bit maximum and its btns is negative, so a mixed-up sign in either
  // would show.
  const Cursor cursor{1.0f, 2.5f, 4294967295u, -1, ""};
  expect_both_paths("Whiteboard",
                    R"(["r",{"t":"Cursor","c":{"x":1,"y":2.5,"argb":4294967295,"btns":-1,"text":""}}])",
                    data::Whiteboard{"r", cursor});
  // By position the order is x, y, argb, btns, text. The event's content comes before its tag
  // here, so it is also kept inside the whiteboard content.
  expect_both_paths("Whiteboard", R"(["r",{"c":[1,2.5,4294967295,-1,""],"t":"Cursor"}])",
                    data::Whiteboard{"r", cursor});
  // The writer puts the cursor's own tag inside its object; it is an unknown key.
  expect_both_paths("Whiteboard",
                    R"(["r",{"t":"Cursor","c":{"t":"Cursor","x":1,"y":2.5,"argb":4294967295,"btns":-1,"text":"","color":[]}}])",
                    data::Whiteboard{"r", cursor});
}

TEST(Whiteboard, ConvertsNumbersToSinglePrecision) {
  auto board = read_as<data::Whiteboard>(tag_first(
      "Whiteboard", R"(["r",["Cursor",{"x":0.1,"y":16777217,"argb":0,"btns":0,"text":"t"}]])"));
  ASSERT_TRUE(board);
  const auto& cursor = std::get<Cursor>(board->event);
  EXPECT_EQ(cursor.x, 0.1f);
  // A float has 24 significant bits, so 16777217, which is 2^24 + 1, lies midway between two
  // floats and rounds to the even one, 16777216. An integer is accepted for a position and
  // rounded, not refused.
  EXPECT_EQ(cursor.y, 16777216.0f);
}

TEST(Whiteboard, RefusesPositionsBeyondSinglePrecision) {
  const auto cursor_at = [](std::string_view x) {
    return R"(["r",{"t":"Cursor","c":{"x":)" + std::string(x) + R"(,"y":0,"argb":0,"btns":0,"text":""}}])";
  };
  // Below the halfway point between the largest float and 2^128 the nearest float is the largest.
  for (const char* x : {"3.4028234663852886e38", "-3.4028235677973362e38"}) {
    auto board = read_as<data::Whiteboard>(tag_first("Whiteboard", cursor_at(x)));
    ASSERT_TRUE(board) << x;
    // Both values are finite after rounding. The second is negative, hence the absolute value in
    // the comparison with the largest float.
    EXPECT_EQ(std::abs(std::get<Cursor>(board->event).x), std::numeric_limits<float>::max()) << x;
  }
  // The third value is the halfway point itself, which would round up to 2^128 and so to infinity;
  // the fourth is 2^128 written out as an integer. 1e308 fits a double but not a float, so the
  // check has to look at the single-precision result.
  for (const char* x : {"1e308", "-1e39", "3.4028235677973366e38", "340282366920938463463374607431768211456"}) {
    expect_refused_on_both_paths("Whiteboard", cursor_at(x));
    EXPECT_EQ(read_failure_kind(tag_first("Whiteboard", cursor_at(x))), K::InvalidValue) << x;
  }
}

TEST(Whiteboard, RefusesBrokenEvents) {
  // These fields leave out x, so a case can put a null x or a repeated x in front of them, or use
  // them alone to test a missing one.
  const std::string fields = R"("y":2,"argb":1,"btns":1,"text":"t")";
  // The array form must have exactly five elements, so four and six both fail. argb refuses -1 and
  // 2^32, and btns refuses 2^31. Exit takes null as its content but not 0, and the outer array
  // must hold exactly the name and the event.
  const std::vector<std::string> contents = {
           R"(["room",{"t":"Cursor"}])",
           R"(["room",{"t":"Exit","c":0}])",
           R"(["room",{"t":"Cursor","c":[1,2.5,4294967295,-1]}])",
           R"(["room",{"t":"Cursor","c":[1,2.5,4294967295,-1,"",0]}])",
           R"(["room",{"t":"Cursor","c":{"x":1,"argb":-1,"y":2,"btns":1,"text":"t"}}])",
           R"(["room",{"t":"Cursor","c":{"x":1,"y":2,"argb":4294967296,"btns":1,"text":"t"}}])",
           R"(["room",{"t":"Cursor","c":{"x":1,"y":2,"argb":1,"btns":2147483648,"text":"t"}}])",
           R"(["room",{"t":"Cursor","c":{"x":null,)" + fields + "}}]",
           R"(["room",{"t":"Cursor","c":{"x":1,"y":2,"argb":1,"btns":1,"text":5}}])",
           R"(["room",{"t":"Cursor","c":{"x":1,"x":1,)" + fields + "}}]",
           R"(["room",{"t":"Cursor","c":{)" + fields + "}}]",
           R"(["room",{"t":"Cursor","c":"x"}])",
           R"(["room",{"t":"Draw"}])",
           R"(["room"])",
           R"(["room",{"t":"Clear"},1])",
  };
  for (const auto& content : contents) {
    expect_refused_on_both_paths("Whiteboard", content);
  }
}

}  // namespace
}  // namespace libkestrio::ipc::testing
