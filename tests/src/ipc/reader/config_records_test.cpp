// SyncConfig's Config and Config2 records and Socks5Server: both forms, tolerant fields, failures.
#include <gtest/gtest.h>

#include <string>

#include "ipc/json_reader.h"
#include "ipc/read_config.h"
#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using ConfigPair = std::pair<Config, Config2>;

// The records read from a SyncConfig content on both paths, which must agree.
std::optional<ConfigPair> read_pair(std::string_view content) {
  // The tag comes first here, so the records can be read straight into their type; in the next
  // call the content comes before the tag.
  auto after = read_as<data::SyncConfig>(tag_first("SyncConfig", content));
  auto before = read_as<data::SyncConfig>(content_first("SyncConfig", content));
  if (!after || !before) return std::nullopt;
  EXPECT_EQ(after->value, before->value) << content;
  // A null content reads without failure but holds no records, so it has to be reported here or
  // the caller would see only an empty result.
  if (!after->value) ADD_FAILURE() << "no records in " << content;
  return after->value;
}

// Checks that both orders fail, not that they fail with the same kind.
void expect_refused_on_both_paths(std::string_view content) {
  EXPECT_TRUE(read_failure_kind(tag_first("SyncConfig", content))) << content;
  EXPECT_TRUE(read_failure_kind(content_first("SyncConfig", content))) << content;
}

TEST(ConfigRecords, NullIsTheRequestForm) {
  // Null after the tag, null before it and no content at all must each read successfully and leave
  // the value empty.
  EXPECT_FALSE(read_as<data::SyncConfig>(R"({"t":"SyncConfig","c":null})")->value);
  EXPECT_FALSE(read_as<data::SyncConfig>(R"({"c":null,"t":"SyncConfig"})")->value);
  EXPECT_FALSE(read_as<data::SyncConfig>(R"({"t":"SyncConfig"})")->value);
}

// Compares whole records, so a field stored in the wrong member fails even when every text was
// read.
TEST(ConfigRecords, ReadsFullRecords) {
  const std::string content =
      R"([{"id":"123456789","enc_id":"00abc","password":"01pw","salt":"s4lt",)"
      R"("key_pair":[[1,2,3],[4,5]],"key_confirmed":true,"keys_confirmed":{"rs":true,"other":false}},)"
      R"({"rendezvous_server":"rs.example:21116","nat_type":1,"serial":3,"unlock_pin":"00pin",)"
      R"("trusted_devices":"00td","socks":{"proxy":"p:1080","username":"u","password":"00p"},)"
      R"("options":{"allow-websocket":"Y","lang":"it"}}])";
  auto pair = read_pair(content);
  ASSERT_TRUE(pair);
  Config config;
  config.id = "123456789";
  config.enc_id = "00abc";
  config.password = "01pw";
  config.salt = "s4lt";
  config.key_pair = {{1, 2, 3}, {4, 5}};
  config.key_confirmed = true;
  config.keys_confirmed = {{"rs", true}, {"other", false}};
  Config2 config2;
  config2.rendezvous_server = "rs.example:21116";
  config2.nat_type = 1;
  config2.serial = 3;
  config2.unlock_pin = "00pin";
  config2.trusted_devices = "00td";
  config2.socks = Socks5Server{"p:1080", "u", "00p"};
  config2.options = {{"allow-websocket", "Y"}, {"lang", "it"}};
  EXPECT_EQ(pair->first, config);
  EXPECT_EQ(pair->second, config2);
}

// Also covers records written as arrays, whose items fill the fields in order. In the second
// record 5 is nat_type and 6 is serial; a short array such as ["only-id"] leaves the rest at their
// defaults.
TEST(ConfigRecords, EmptyRecordsAndArraysGiveDefaults) {
  EXPECT_EQ(read_pair("[{},{}]"), (ConfigPair{}));
  EXPECT_EQ(read_pair("[[],[]]"), (ConfigPair{}));
  auto pair = read_pair(R"([["only-id"],["rs",5,6,"pin","td",null,{"k":"v"}]])");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->first.id, "only-id");
  EXPECT_EQ(pair->first.enc_id, "");
  EXPECT_EQ(pair->second.serial, 6);
  EXPECT_EQ(pair->second.options, (TextMap{{"k", "v"}}));
}

TEST(ConfigRecords, RefusesWrongShapes) {
  // The outer array needs exactly two records, so one, none or three are refused. A doubled field
  // name is refused, also inside socks, and so is a socks value that is a text or a number. The
  // array with "extra" has eight items for seven fields. The trailing comma in [1,] fails even
  // though "x" is an unknown field whose value is skipped.
  for (const char* content : {"[{}]", "[]", "[{},{},{}]", R"({"a":{}})", "5", R"("x")",
                              R"([{"id":"a","id":"b"},{}])", R"([{},{"socks":"p"}])",
                              R"([{},{"socks":5}])",
                              R"([["a","b","c","d",[],false,{},"extra"],{}])",
                              R"([null,{}])", R"([{},{"x":[1,]}])", R"([{},{"socks":{"proxy":"a","proxy":"b"}}])"}) {
    expect_refused_on_both_paths(content);
  }
}

struct Tolerated {
  std::string content;
  ConfigPair expected;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The other
// record of the pair stays at its defaults.
ConfigPair with_config(void (*change)(Config&)) {
  ConfigPair pair;
  change(pair.first);
  return pair;
}
ConfigPair with_config2(void (*change)(Config2&)) {
  ConfigPair pair;
  change(pair.second);
  return pair;
}

TEST(ConfigRecords, WrongValuesOfTolerantFieldsGiveDefaults) {
  // A bad value costs its whole field: one 256, too large for a byte, empties key_pair, and "b":1
  // drops "a" from keys_confirmed too. 2147483648 is one above the 32-bit maximum and gives the
  // default, while -1 is kept. Repeated keys inside options are allowed and the last wins, giving
  // "2". Rows with a good field after the bad one show that reading resumes at the right place. A
  // null socks means no server, but {} means one with empty fields.
  const std::vector<Tolerated> cases = {
      {R"([{},{"nat_type":2147483648}])", {}},
      {R"([{},{"nat_type":-1}])", with_config2([](Config2& c) { c.nat_type = -1; })},
      {R"([{},{"serial":3.0}])", {}},
      {R"([{},{"serial":"3"}])", {}},
      {R"([{"key_pair":[[1,2],[3]]},{}])",
       with_config([](Config& c) { c.key_pair = {{1, 2}, {3}}; })},
      {R"([{"key_pair":[[256],[]]},{}])", {}},
      {R"([{"key_pair":[[1],[2],[3]]},{}])", {}},
      {R"([{"key_pair":[[1]]},{}])", {}},
      {R"([{"key_pair":"k"},{}])", {}},
      {R"([{"keys_confirmed":{"a":true,"b":1}},{}])", {}},
      {R"([{"keys_confirmed":[true]},{}])", {}},
      {R"([{"keys_confirmed":null,"key_confirmed":true},{}])",
       with_config([](Config& c) { c.key_confirmed = true; })},
      {R"([{},{"options":{"a":"1","a":"2"}}])",
       with_config2([](Config2& c) { c.options = {{"a", "2"}}; })},
      {R"([{},{"options":[1],"serial":7}])", with_config2([](Config2& c) { c.serial = 7; })},
      {R"([{},{"options":"x","serial":7}])", with_config2([](Config2& c) { c.serial = 7; })},
      {R"([{"key_confirmed":"true"},{}])", {}},
      {R"([{"id":[1,2],"salt":"s"},{}])", with_config([](Config& c) { c.salt = "s"; })},
      {R"([{"id":{"deep":[[[{}]]]},"salt":"s"},{}])", with_config([](Config& c) { c.salt = "s"; })},
      {R"([{},{"socks":null}])", {}},
      {R"([{},{"socks":{}}])", with_config2([](Config2& c) { c.socks = Socks5Server{}; })},
      {R"([{},{"socks":{"proxy":5,"username":"u"}}])",
       with_config2([](Config2& c) { c.socks = Socks5Server{"", "u", ""}; })},
      {R"([{},{"socks":[1]}])", with_config2([](Config2& c) { c.socks = Socks5Server{}; })},
      {R"([{},{"socks":["p","u"]}])",
       with_config2([](Config2& c) { c.socks = Socks5Server{"p", "u", ""}; })},
      {R"([{"unknown":[{"a":1}],"salt":"s"},{"other":null}])",
       with_config([](Config& c) { c.salt = "s"; })},
  };
  for (const auto& c : cases) {
    auto pair = read_pair(c.content);
    ASSERT_TRUE(pair) << c.content;
    EXPECT_EQ(*pair, c.expected) << c.content;
  }
}

// Tolerance covers values of the wrong type, not broken JSON. A lone surrogate or a raw tab fails
// the message, even within an array that would only be skipped. The second text is an ordinary
// literal, so the reader gets a real tab; in the raw ones it gets the backslash escape.
TEST(ConfigRecords, MalformedTextInATolerantFieldFails) {
  expect_refused_on_both_paths(R"([{"id":"a\ud800"},{}])");
  expect_refused_on_both_paths("[{\"id\":\"a\tb\"},{}]");
  expect_refused_on_both_paths(R"([{"id":[1,"\udc00"]},{}])");
  expect_refused_on_both_paths(R"([{},{"options":{"a":"\ud800"}}])");
}

// A known name gives its position and any other gives the number of fields: 7 for both config
// records, 3 for the proxy. Case counts, so "ID" is unknown.
TEST(ConfigRecords, FieldRecognisers) {
  EXPECT_EQ(config_field_index("id"), 0u);
  EXPECT_EQ(config_field_index("keys_confirmed"), 6u);
  EXPECT_EQ(config_field_index("ID"), 7u);
  EXPECT_EQ(config2_field_index("options"), 6u);
  EXPECT_EQ(config2_field_index("socks"), 5u);
  EXPECT_EQ(config2_field_index(""), 7u);
  EXPECT_EQ(socks5_server_field_index("password"), 2u);
  EXPECT_EQ(socks5_server_field_index("pass"), 3u);
}

TEST(ConfigRecords, StrictMapReadersOnTheText) {
  // The repeated "a" takes its last value, false. Reading skips the leading space and stops right
  // after the closing brace, which leaves " rest" for whoever reads next.
  JsonReader flags_reader(R"( {"a":true,"b":false,"a":false} rest)");
  std::map<std::string, bool> flags;
  ASSERT_TRUE(read_text_flag_map(flags_reader, flags));
  EXPECT_EQ(flags, (std::map<std::string, bool>{{"a", false}, {"b", false}}));
  EXPECT_EQ(flags_reader.text().substr(flags_reader.position()), " rest");

  TextMap map;
  // Called directly, the map reader reports a wrong value as a failure; turning it into a default
  // happens only when the map is a field of a record.
  JsonReader wrong_value(R"({"a":1})");
  EXPECT_FALSE(read_text_map(wrong_value, map));
  EXPECT_EQ(wrong_value.failure().kind, ReadFailureKind::InvalidType);
  JsonReader not_object(R"(["a"])");
  EXPECT_FALSE(read_text_map(not_object, map));
  JsonReader good(R"({"k":"v"})");
  ASSERT_TRUE(read_text_map(good, map));
  EXPECT_EQ(map, (TextMap{{"k", "v"}}));
}

}  // namespace
}  // namespace libkestrio::ipc::testing
