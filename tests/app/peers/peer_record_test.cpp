/*
 * Checks how a peer record is read from JSON and written back in its full, address book and group
 * cache forms. Several expectations compare dumped text, because the order of the keys is part of
 * the format and the ordered JSON type keeps it. Reading is lenient for some keys and throws
 * PeerReadError for others, so a change to one key's rule should be checked against the table of
 * cases.
 */
#include <gtest/gtest.h>

#include "models/peer_model.h"

using models::Peer;
using models::PeerReadError;
using Json = nlohmann::ordered_json;

namespace {

TEST(PeerRecord, ABlankPeerWritesEveryKeyInItsOrder) {
  // The relay flag is written as the text "false", not as a JSON boolean, and an unset server as
  // null. There is no key for the online state.
  EXPECT_EQ(Peer{}.toJson().dump(),
            R"({"id":"","hash":"","password":"","username":"","hostname":"","platform":"","alias":"","tags":[],)"
            R"("forceAlwaysRelay":"false","rdpPort":"","rdpUsername":"","loginName":"","device_group_name":"",)"
            R"("note":"","same_server":null})");
  EXPECT_EQ(Peer::fromJson(Json::object()).toJson(), Peer{}.toJson());
}

TEST(PeerRecord, ReadingRulesByKey) {
  struct Case {
    const char* json;
    bool fails;
    // Left null in the rows that must throw, since it is called only when fails is false.
    std::function<bool(const Peer&)> holds;
  };
  // Only the exact text "true" sets the relay flag; a JSON true and "True" both read as false. A
  // numeric note is dropped but a numeric alias throws, and a null id reads as empty. Tags must be
  // an array, yet a number inside it is kept in tags and merely left out of tagNames().
  const Case cases[] = {
      {R"({"id":"123","forceAlwaysRelay":true})", false, [](const Peer& p) { return !p.forceAlwaysRelay; }},
      {R"({"forceAlwaysRelay":"true"})", false, [](const Peer& p) { return p.forceAlwaysRelay; }},
      {R"({"forceAlwaysRelay":"True"})", false, [](const Peer& p) { return !p.forceAlwaysRelay; }},
      {R"({"id":"1","note":42})", false, [](const Peer& p) { return p.note.isEmpty() && p.id == "1"; }},
      {R"({"id":"1","note":"desk"})", false, [](const Peer& p) { return p.note == "desk"; }},
      {R"({"id":"1","alias":42})", true, nullptr},
      {R"({"id":null,"alias":"Büro"})", false, [](const Peer& p) { return p.id.isEmpty() && p.alias == u"Büro"; }},
      {R"({"tags":"a"})", true, nullptr},
      {R"({"tags":["a",1]})", false, [](const Peer& p) { return p.tags.size() == 2 && p.tagNames() == QStringList{"a"}; }},
      {R"({"same_server":"yes"})", true, nullptr},
      {R"({"same_server":true})", false, [](const Peer& p) { return p.sameServer == true; }},
      {R"({"same_server":null})", false, [](const Peer& p) { return !p.sameServer; }},
      {R"({"hostname":["x"]})", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.fails) {
      EXPECT_THROW(Peer::fromJson(Json::parse(c.json)), PeerReadError);
    } else {
      const Peer peer = Peer::fromJson(Json::parse(c.json));
      EXPECT_TRUE(c.holds(peer));
      EXPECT_FALSE(peer.online);
    }
  }
}

TEST(PeerRecord, TheFlagAndAnUnsetServerSurviveARoundTrip) {
  Peer peer;
  peer.id = "7";
  peer.forceAlwaysRelay = true;
  // Works because toJson() writes the flag as text. A JSON boolean here would be read back as
  // false.
  const Peer back = Peer::fromJson(peer.toJson());
  EXPECT_TRUE(back.forceAlwaysRelay);
  EXPECT_FALSE(back.sameServer.has_value());
  EXPECT_EQ(back.toJson(), peer.toJson());
}

TEST(PeerRecord, TheAddressBookAndGroupCacheForms) {
  Peer peer = Peer::fromJson(Json::parse(
      R"({"id":"1","hash":"h","username":"u","hostname":"n","platform":"Linux","alias":"a","tags":["t"],"loginName":"l","device_group_name":"g","note":"x"})"));
  EXPECT_EQ(peer.toCustomJson(false).dump(),
            R"({"id":"1","username":"u","hostname":"n","platform":"Linux","alias":"a","tags":["t"]})");
  // The hash is the one key the argument adds: six keys without it, seven with it, and it comes
  // last.
  EXPECT_EQ(peer.toCustomJson(true).size(), 7u);
  EXPECT_EQ(peer.toCustomJson(true).back(), "h");
  // The login name is written as login_name here, whereas the full form uses loginName.
  EXPECT_EQ(peer.toGroupCacheJson().dump(),
            R"({"id":"1","username":"u","hostname":"n","platform":"Linux","login_name":"l","device_group_name":"g"})");
}

// The custom form written as text is the document's own dump, escapes and raw UTF-8 included.
TEST(PeerRecord, TheCustomFormsTextIsItsDocumentsDump) {
  const std::string longText(80, 'x');
  // The records cover quotes, control characters, a null character, a surrogate pair, tags that
  // are not strings, values of 80 characters and empty values, with most keys missing in the last
  // one.
  const std::string records[] = {
      R"({"id":"1\"2","hash":"\u0000h","username":"\u00e9\ud83d\ude00","hostname":"a\tb\nc\u001f\u007f","alias":"/","tags":["t",1,null,{"k":[]}]})",
      R"({"id":"1","hostname":")" + longText + R"(","alias":")" + longText + R"(\"","tags":["a\"b","\u00e9\n",""]})",
      R"({"id":"","tags":[]})",
  };
  for (const std::string& record : records) {
    const Peer peer = Peer::fromJson(Json::parse(record));
    for (bool includeHash : {false, true}) {
      // Starting from a filled string shows that the text is appended and what was there stays.
      std::string text = "prefix";
      peer.appendCustomJson(text, includeHash);
      EXPECT_EQ(text, "prefix" + peer.toCustomJson(includeHash).dump()) << record << ", hash " << includeHash;
    }
  }
}

TEST(PeerRecord, ACopyKeepsOnlineAndOwnsItsTags) {
  Peer peer;
  peer.id = "1";
  peer.online = true;
  peer.tags = Json::array({"a"});
  Peer copy = Peer::copy(peer);
  // Adding to the copy's tags would show up in the original if the two shared one array; they end
  // with 2 and 1 entries.
  copy.tags.push_back("b");
  EXPECT_TRUE(copy.online);
  EXPECT_EQ(peer.tags.size(), 1u);
  EXPECT_EQ(copy.tags.size(), 2u);
}

TEST(PeerRecord, TheDisplayKeyIsTheAliasWhenThereIsOne) {
  Peer peer;
  peer.id = "1";
  EXPECT_EQ(peer.getId(), "1");
  // The id is still "1", but any alias that is not empty takes its place.
  peer.alias = "2";
  EXPECT_EQ(peer.getId(), "2");
}

}  // namespace
