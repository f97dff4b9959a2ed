// The legacy book against the local account server: its double-encoded document, the device limit, the merge
// rules, the silent pushes of the sync, and the placeholder book's answers.
#include <gtest/gtest.h>

#include "models/ab_profile.h"
#include "models/legacy_ab.h"
#include "models/peer_model.h"
#include "address_book_fixture.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::ordered_json;

class LegacyAbTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    // Must come before the first pull, which finds out which kind of book the server offers.
    books_->setLegacyMode(true);
  }
  // Dereferences the looked-up book and throws if it is of another type, so call it only once
  // pullLegacy has listed the book.
  models::LegacyAb& legacy() { return dynamic_cast<models::LegacyAb&>(*ab().book("Legacy address book")); }
  void pullLegacy() {
    pullBooks();
    // The name is tested first, so legacy() is not reached before the book exists. A failed
    // assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(waitFor([&] { return ab().currentAbName.get() == "Legacy address book" && !legacy().pullRunning; }));
  }
  // The tag colours are a text that itself holds JSON, not a nested object.
  static std::string document(int peers) {
    Json list = Json::array();
    for (int i = 0; i < peers; ++i) list.push_back(Json{{"id", std::to_string(i)}, {"hostname", "h" + std::to_string(i)}});
    return Json{{"tags", {"a"}}, {"peers", list}, {"tag_colors", R"({"a":4282949114})"}}.dump();
  }
};

// The document is sent as a text inside "data", so its quotes are escaped once more, and those of
// the tag colours twice over. Fields the added peer lacks go out as empty texts, in a fixed order,
// since the bodies are compared as whole strings.
TEST_F(LegacyAbTest, ThePushSendsTheWholeDocumentEncodedTwice) {
  books_->setLegacyDocument("ada", Json{{"tags", {"t"}}, {"peers", Json::array()}, {"tag_colors", R"({"t":1})"}}.dump(), std::nullopt);
  pullLegacy();
  server_->http().clearLog();
  const Json added{{"id", "5"}, {"alias", "al"}, {"tags", {"t"}}, {"password", "pw"}};
  ASSERT_EQ(*run(ab().addPeersTo({added}, "Legacy address book")), std::optional<std::string>());
  // The prefix covers the shared-book paths as well, so a count of one also rules out requests to
  // those.
  const auto pushes = requestsTo("/api/ab");
  ASSERT_EQ(pushes.size(), 1u) << "the legacy book is not pulled again after a change";
  EXPECT_EQ(pushes[0].method, "POST");
  const std::string inner =
      R"({"tags":["t"],"peers":[{"id":"5","username":"","hostname":"","platform":"","alias":"al","tags":["t"],"hash":""}],"tag_colors":"{\"t\":1}"})";
  const std::string expected = Json{{"data", inner}}.dump();
  EXPECT_EQ(pushes[0].body, expected);
  EXPECT_EQ(pushes[0].body.find("pw"), std::string::npos) << "no password is kept";
  EXPECT_EQ(books_->legacyDocument("ada"), inner);
}

// The two answers look alike but differ: an empty body keeps the two peers, while null in any
// letter case removes them. Neither shows an error, yet neither counts as a good pull. The empty
// body has to come first, while there are still peers to keep.
TEST_F(LegacyAbTest, NullEmptiesTheBookAndAnEmptyAnswerChangesNothing) {
  books_->setLegacyDocument("ada", document(2), std::nullopt);
  pullLegacy();
  ASSERT_EQ(legacy().abPeers->size(), 2u);
  EXPECT_TRUE(requestsTo("/api/ab")[0].header("Accept-Encoding")->find("gzip") != std::string::npos);
  for (const char* body : {"", "NuLL"}) {
    SCOPED_TRACE(body);
    HttpReply reply;
    reply.body = body;
    server_->http().scriptNext("GET", "/api/ab", {reply});
    run(ab().pullAb(models::ForcePullAb::current));
    EXPECT_EQ(legacy().abPeers->size(), std::string(body).empty() ? 2u : 0u);
    EXPECT_EQ(legacy().pullErrorText.get(), "");
    EXPECT_FALSE(legacy().lastPullOk);
  }
}

// Of the peers 0 to 7 a limit of 5 keeps 0 to 4, so the last one held is "4". From then on an
// added id is refused with a text, and a sync drops it silently.
TEST_F(LegacyAbTest, TheDeviceLimitKeepsTheFirstPeersAndRefusesMore) {
  books_->setLegacyDocument("ada", document(8), 5);
  pullLegacy();
  ASSERT_EQ(legacy().abPeers->size(), 5u);
  EXPECT_EQ(legacy().abPeers->back().id, "4");
  server_->http().clearLog();
  EXPECT_EQ(*run(ab().addIdToCurrent("99", "", "", {}, "")), std::optional<std::string>(tr("exceed_max_devices")));
  EXPECT_EQ(requestsTo("/api/ab").size(), 1u) << "the unchanged book is pushed";
  EXPECT_EQ(legacy().abPeers->size(), 5u);
  run(legacy().syncFromRecent({models::Peer::fromJson(Json{{"id", "77"}, {"hostname", "x"}})}));
  EXPECT_EQ(legacy().abPeers->size(), 5u) << "a sync adds no peer to a full book";
}

// What the user set wins: "mine" stays although the added peer says "other". Empty fields are
// filled, the hash and hostname from the added peer, the platform and username from the group's
// peer with the same id.
TEST_F(LegacyAbTest, MergingKeepsTheAliasAndTagsAndFillsDeviceFieldsFromTheGroup) {
  books_->setLegacyDocument("ada", Json{{"tags", {"k"}}, {"peers", {Json{{"id", "1"}, {"alias", "mine"}, {"tags", {"k"}}}}}}.dump(), std::nullopt);
  pullLegacy();
  // Put into the group's list by hand, so no group pull is needed.
  group().peers->push_back(models::Peer::fromJson(Json{{"id", "1"}, {"platform", "Linux"}, {"username", "g-user"}}));
  const Json added{{"id", "1"}, {"alias", "other"}, {"hash", "h1"}, {"hostname", "host"}};
  ASSERT_EQ(*run(ab().addPeersTo({added}, "Legacy address book")), std::optional<std::string>());
  const models::Peer& held = legacy().abPeers->front();
  EXPECT_EQ(held.alias, "mine");
  EXPECT_EQ(held.tagNames(), QStringList{"k"});
  EXPECT_EQ(held.hash, "h1");
  EXPECT_EQ(held.hostname, "host");
  EXPECT_EQ(held.platform, "Linux");
  EXPECT_EQ(held.username, "g-user");
}

TEST_F(LegacyAbTest, ASyncPushesOnlyWhatChangedAndSilently) {
  books_->setLegacyDocument("ada", document(1), std::nullopt);
  pullLegacy();
  server_->http().clearLog();
  // The hostname equals the held "h0", so only the note and tags differ, and those do not cause a
  // push.
  models::Peer sameHost = models::Peer::fromJson(Json{{"id", "0"}, {"hostname", "h0"}, {"note", "n"}, {"tags", {"z"}}});
  run(legacy().syncFromRecent({sameHost}));
  EXPECT_TRUE(requestsTo("/api/ab").empty()) << "a note or tags alone change nothing";
  run(legacy().syncFromRecent({models::Peer::fromJson(Json{{"id", "0"}, {"hostname", "new"}})}));
  EXPECT_EQ(requestsTo("/api/ab").size(), 1u);
  EXPECT_EQ(legacy().abPeers->front().hostname, "new");
}

TEST_F(LegacyAbTest, NotesAndSharedPasswordsAreRefusedWithoutARequest) {
  books_->setLegacyDocument("ada", document(1), std::nullopt);
  pullLegacy();
  server_->http().clearLog();
  // The result of run is an optional, so this holds only if the call finished and answered false;
  // a call without a result would not compare equal.
  EXPECT_EQ(run(ab().changeNote("0", "n")), false);
  EXPECT_EQ(run(ab().changeSharedPassword("Legacy address book", "0", "pw")), false);
  EXPECT_EQ(legacy().abPeers->front().note, "");
  for (const auto& request : server_->http().log()) EXPECT_NE(request.method, "POST") << request.target;
}

// Nothing is pulled here, so the placeholder is still the current book. Its calls answer at once
// and never reach the server, which the empty log confirms at the end.
TEST_F(LegacyAbTest, ThePlaceholderRefusesEverything) {
  models::DummyAb& dummy = *ab().placeholderAb;
  EXPECT_EQ(&ab().current(), &dummy);
  EXPECT_EQ(dummy.name(), "dummpy");
  // The outer optional says that the call finished, the inner one carries the error text, which
  // here is the book's own name.
  EXPECT_EQ(run(dummy.addPeers({Json{{"id", "1"}}})), std::optional<std::optional<std::string>>(std::string("dummpy")));
  EXPECT_EQ(run(dummy.pullAbImpl(false)), false);
  EXPECT_EQ(run(dummy.changeAlias("1", "a")), false);
  EXPECT_EQ(run(dummy.deleteTag("a")), false);
  EXPECT_FALSE(dummy.isFull());
  EXPECT_FALSE(dummy.isWritable());
  EXPECT_FALSE(dummy.isPersonal());
  EXPECT_TRUE(server_->http().log().empty());
}

}  // namespace
