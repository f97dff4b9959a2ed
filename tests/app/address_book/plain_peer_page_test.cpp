// The one-pass reading of a book's peer page: for every page it takes, the same total and peers as the general
// reading (a document, then Peer::fromJson per element); every other page is left to the general reading.
#include <gtest/gtest.h>

#include "models/peer_model.h"
#include "models/plain_peer_page.h"

namespace {

using Json = nlohmann::ordered_json;

struct Case {
  const char* body;
  bool taken;
};

const Case kCases[] = {
    {R"({"total":250,"data":[{"id":"1","hash":"h","username":"u","hostname":"n","platform":"Linux","alias":"a","tags":["t","u"]},{"id":"2"}]})", true},
    {R"({"data":[{"id":null,"alias":"B\u00fcro","tags":null,"note":42,"forceAlwaysRelay":"true","same_server":null,"x":{"y":[1,2.5,null]}}],"total":3,"z":[]})", true},
    {R"({"total":1,"data":[],"total":5,"data":[{"id":"1","id":"2","note":"a","note":1,"same_server":true,"tags":["x"],"tags":null,"forceAlwaysRelay":"true","forceAlwaysRelay":false}]})", true},
    {"{\"total\":2,\"data\":[{\"id\":\"Zo\xC3\xAB \xF0\x9F\x98\x80\",\"hostname\":\"a\\n\\\"b\\\\\\/\\u0000\",\"rdpPort\":\"3389\",\"rdpUsername\":\"r\","
     "\"loginName\":\"l\",\"device_group_name\":\"g\",\"password\":\"p\",\"same_server\":false}]}", true},
    {R"( {"total" : 1 , "data" : [ { "id" : "1" } ] } )", true},
    // Left to the general reading: what it refuses, and what it reads otherwise than as a plain page.
    {R"({"error":"x","total":1,"data":[]})", false},
    {R"({"total":1.0,"data":[]})", false},
    {R"({"total":0,"data":[{"id":"1"}]})", false},
    {R"({"total":"1","data":[]})", false},
    {R"({"total":18446744073709551615,"data":[]})", false},
    {R"({"total":1,"data":[{"id":"1"}],"total":1.5})", false},
    {R"({"data":[{"id":"1"}]})", false},
    {R"({"total":1})", false},
    {R"({"total":1,"data":{}})", false},
    {R"({"total":1,"data":[1]})", false},
    {R"({"total":1,"data":[{"id":1}]})", false},
    {R"({"total":1,"data":[{"tags":["a",1]}]})", false},
    {R"({"total":1,"data":[{"tags":"a"}]})", false},
    {R"({"total":1,"data":[{"same_server":"yes"}]})", false},
    {R"({"total":1,"data":[{"id":"\ud800\u0041"}]})", false},
    {R"({"total":1,"data":[{"id":"\udc00"}]})", false},
    {R"({"total":1,"data":[{"id":"\ud83d\ude00"}]})", false},
    {R"({"total":1,"data":[]})" " x", false},
    {R"({"total":1,"data":[]}{})", false},
    {R"({"total":1,"data":[])", false},
    {R"([])", false},
    {"", false},
};

TEST(PlainPeerPage, TakesOnlyPlainPagesAndReadsThemAsTheGeneralReadingDoes) {
  // One reader for every case, as one fetch reads its pages: nothing of a page is left for the next.
  models::PlainPeerPageReader reader;
  // Texts at and over the length a record may have: the longer one is a bad record, left to the general reading.
  const std::string most(64u << 10, 'a');
  std::vector<std::pair<std::string, bool>> bodies;
  for (const Case& c : kCases) bodies.emplace_back(c.body, c.taken);
  for (const char* key : {"alias", "note", "hostname"}) {
    bodies.emplace_back(R"({"total":1,"data":[{")" + std::string(key) + R"(":")" + most + R"("}]})", true);
    bodies.emplace_back(R"({"total":1,"data":[{")" + std::string(key) + R"(":")" + most + R"(a"}]})", false);
  }
  bodies.emplace_back(R"({"total":1,"data":[{"tags":[")" + most + R"(a"]}]})", false);
  for (const auto& [body, taken] : bodies) {
    SCOPED_TRACE(body.substr(0, 60));
    const std::optional<models::PlainPeerPage> page = reader.read(body);
    ASSERT_EQ(page.has_value(), taken);
    const Json document = Json::parse(body, nullptr, false);
    if (!page) {
      // What is left to the general reading is refused there too, unless it is no plain page at all.
      if (body.find(most + "a") != std::string::npos) {
        EXPECT_THROW(models::Peer::fromJson(document["data"][0]), models::PeerReadError);
      }
      continue;
    }
    EXPECT_EQ(page->total, document["total"].get<long long>());
    Json expected = Json::array();
    for (const Json& element : document["data"]) expected.push_back(models::Peer::fromJson(element).toJson());
    Json read = Json::array();
    for (const models::Peer& peer : page->peers) read.push_back(peer.toJson());
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
