// The address-book and group caches through the stand-in core, and the sync with the recent sessions.
#include <gtest/gtest.h>

#include "models/global_ffi.h"
#include "engine/ui_tasks.h"
#include "libkestrio/ab_caches.h"
#include "libkestrio/peer_stores.h"
#include "models/ab.h"
#include "models/ab_model.h"
#include "models/account_answer.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"
#include "address_book_fixture.h"

#include <QApplication>

#include "models/ab_profile.h"
#include "qt_test_support.h"

namespace {

using namespace address_book_test;
using Json = nlohmann::ordered_json;

class AbCacheTest : public AddressBookTest {};

TEST_F(AbCacheTest, TheOwnerMarkIsTheTokensDigest) {
  EXPECT_EQ(account_answer::ownerMark("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(AbCacheTest, OnlyPersonalLegacyAndCurrentBooksAreWrittenWithTheirHashesSealed) {
  account_test::SeedBook mine = book("g1", "My address book", true);
  mine.peers = {Json{{"id", "1"}, {"hash", "secret-hash"}}};
  mine.tags = {Json{{"name", "a"}, {"color", 4282949114u}}};
  books_->addBook(mine);
  account_test::SeedBook team = book("t1", "team", false, 2);
  team.peers = {Json{{"id", "2"}, {"hash", "team-hash"}}};
  books_->addBook(team);
  // This book is shared and never chosen, so it is the one that the cache leaves out: three books
  // exist and two are written.
  books_->addBook(book("o1", "other", false, 2));
  pullBooks();
  run(ab().setCurrentName("team"));
  // Waits for the team's name and not for any text, because the pull can have stored a cache
  // before team became current.
  ASSERT_TRUE(waitFor([] { return kestrio::standin::control::abCache().find("team") != std::string::npos; }));
  const Json cache = Json::parse(kestrio::standin::control::abCache());
  EXPECT_EQ(cache["access_token"], account_answer::ownerMark(token_));
  ASSERT_EQ(cache["ab_entries"].size(), 2u);
  EXPECT_EQ(cache["ab_entries"][0]["name"], "My address book");
  EXPECT_EQ(cache["ab_entries"][0]["tag_colors"], R"({"a":4282949114})") << "a JSON text";
  EXPECT_EQ(cache["ab_entries"][0]["peers"][0]["hash"], "secret-hash");
  EXPECT_EQ(cache["ab_entries"][1]["guid"], "t1");
  EXPECT_FALSE(cache["ab_entries"][1]["peers"][0].contains("hash")) << "a shared book keeps no hash";
  // abCache() gives the hash in clear, the file text does not: the sealing happens between the
  // text handed to the core and the stored file.
  const std::string onDisk = kestrio::standin::control::abCacheFileText();
  EXPECT_EQ(onDisk.find("secret-hash"), std::string::npos) << "hashes are sealed at rest";
  EXPECT_EQ(onDisk.find(token_), std::string::npos);
}

// The text handed to the core, byte for byte: key order, escapes, raw non-ASCII, tags as read, colours.
TEST_F(AbCacheTest, TheCacheTextKeepsItsExactForm) {
  account_test::SeedBook mine = book("g1", "My address book", true);
  // The first peer collects what JSON writers treat differently: quotes, backslashes, control
  // characters, 0x7F, a slash and UTF-8 of two to four bytes. The second lacks most fields and has
  // tags that are not strings. The third has null for its tags.
  mine.peers = {Json{{"id", "1"}, {"hash", "h\"1"}, {"username", "Zo\xC3\xAB \\ \"q\""}, {"hostname", "tab\there\nline"},
                     {"platform", "Linux"}, {"alias", "\xE6\x97\xA5\x01\x7F\xF0\x9F\x98\x80/"}, {"tags", {"a", "b/c"}}},
                Json{{"id", "2"}, {"note", "not cached"}, {"tags", {1, {{"k", "v"}}, nullptr}}},
                Json{{"id", "3"}, {"tags", nullptr}}};
  mine.tags = {Json{{"name", "a"}, {"color", 4282949114u}}, Json{{"name", "b/c"}, {"color", 1}}};
  books_->addBook(mine);
  account_test::SeedBook team = book("t 1", "team", false, 2);
  // A team book omits the hash key, while a personal peer without a hash, such as 2, is written
  // with an empty one.
  team.peers = {Json{{"id", "4"}, {"hash", "team-hash"}, {"hostname", "\b\f\r"}}};
  books_->addBook(team);
  pullBooks();
  run(ab().setCurrentName("team"));
  ASSERT_TRUE(waitFor([] { return kestrio::standin::control::abCache().find("team") != std::string::npos; }));
  const std::string expected =
      R"({"access_token":")" + account_answer::ownerMark(token_) +
      R"(","ab_entries":[{"guid":"g1","name":"My address book","tags":["a","b/c"],"peers":[)"
      R"({"id":"1","username":"Zo)" "\xC3\xAB" R"( \\ \"q\"","hostname":"tab\there\nline","platform":"Linux",)"
      R"("alias":")" "\xE6\x97\xA5" R"(\u0001)" "\x7F\xF0\x9F\x98\x80" R"(/","tags":["a","b/c"],"hash":"h\"1"},)"
      R"({"id":"2","username":"","hostname":"","platform":"","alias":"","tags":[1,{"k":"v"},null],"hash":""},)"
      R"({"id":"3","username":"","hostname":"","platform":"","alias":"","tags":[],"hash":""}],)"
      R"("tag_colors":"{\"a\":4282949114,\"b/c\":1}"},)"
      R"({"guid":"t 1","name":"team","tags":[],"peers":[)"
      R"({"id":"4","username":"","hostname":"\b\f\r","platform":"","alias":"","tags":[]}],"tag_colors":"{}"}]})";
  EXPECT_EQ(kestrio::standin::control::abCache(), expected);
}

TEST_F(AbCacheTest, WritesInARowReachTheFileInTheirOrderAndAResetEmptiesIt) {
  auto& core = models::platformFFI(window()).ffiBind();
  for (const char* step : {"first", "second", "third"}) {
    // The saves are started without waiting for one another, so their order rests on the core and
    // not on this loop.
    engine::spawn(core.mainSaveAb(Json{{"ab_entries", Json::array()}, {"step", step}}.dump()));
  }
  ASSERT_TRUE(waitFor([] { return kestrio::standin::control::abCache().find("third") != std::string::npos; }));
  const std::string onDisk = kestrio::standin::control::abCacheFileText();
  EXPECT_NE(onDisk.find("third"), std::string::npos) << onDisk;
  EXPECT_EQ(onDisk.find("second"), std::string::npos) << "an earlier write never lands after a later one";
  // Started and at once followed by the reset, so the write may still be pending when the state is
  // emptied.
  engine::spawn(core.mainSaveAb(Json{{"ab_entries", Json::array()}, {"step", "fourth"}}.dump()));
  kestrio::standin::control::reset();
  const std::string afterReset = kestrio::standin::control::abCacheFileText();
  EXPECT_EQ(afterReset.find("third"), std::string::npos) << afterReset;
  EXPECT_EQ(afterReset.find("fourth"), std::string::npos) << "a write asked for before the reset does not land after it";
}

TEST_F(AbCacheTest, ARestoreBringsBackTheBooksAsReadOnlyAndIgnoresAForeignCache) {
  // Both rounds use the same books and differ only in the owner mark, so the mark alone decides
  // the outcome.
  const auto cacheFor = [](const std::string& mark) {
    return Json{{"access_token", mark},
                {"ab_entries",
                 {Json{{"guid", "g1"}, {"name", "My address book"}, {"tags", {"a"}}, {"peers", {Json{{"id", "1"}}}}, {"tag_colors", R"({"a":7})"}},
                  Json{{"guid", "t1"}, {"name", "team"}, {"tags", Json::array()}, {"peers", Json::array()}, {"tag_colors", "{}"}},
                  Json{{"name", "no guid"}}}}}
        .dump();
  };
  kestrio::standin::control::setAbCache(cacheFor(token_));
  run(ab().loadCache());
  EXPECT_TRUE(ab().addressBookNames().empty()) << "a cache marked with the raw token is ignored";
  // Set back so that the same model tries a restore a second time.
  ab().cacheLoadTried = false;
  kestrio::standin::control::setAbCache(cacheFor(account_answer::ownerMark(token_)));
  run(ab().loadCache());
  EXPECT_EQ(ab().addressBookNames(), (std::vector<std::string>{"My address book", "team"})) << "an entry without guid is skipped";
  // The cached entries hold no rule of their own, so writing is decided by the kind of book: the
  // personal one may be written, team may not.
  EXPECT_EQ(ab().addressBooksCanWrite(), std::vector<std::string>{"My address book"}) << "a cached shared book has rule 1";
  EXPECT_EQ(ab().book("My address book")->abTagColors.at("a"), 7u);
  EXPECT_EQ(ab().book("My address book")->abPeers->size(), 1u);
  EXPECT_EQ(&ab().current(), ab().placeholderAb.get()) << "no stored current book";
  EXPECT_TRUE(waitFor([] { return kestrio::standin::control::abCache().empty(); })) << "a restore deletes the stored cache";
}

TEST_F(AbCacheTest, TheGroupCacheOfAPullIsRestoredIntoTheTabsListAfterASignOut) {
  books_->addDeviceGroup("Office");
  books_->addDeviceGroup("Lab");
  server_->addUser(seededUser("bob"));
  // The peer's cached fields come from several places: hostname from device_name, login_name from
  // user_name, and platform from the part of os before the slash, so "Linux / Debian" gives Linux.
  books_->addDevice(nlohmann::json{{"id", "1"}, {"user_name", "bob"}, {"device_group_name", "Lab"}, {"status", 1},
                                   {"info", {{"device_name", "h1"}, {"os", "Linux / Debian"}, {"username", "u1"}}}});
  books_->addDevice(nlohmann::json{{"id", "2"}, {"info", {{"device_name", "h2"}}}, {"status", 1}});
  run(group().pull());
  ASSERT_TRUE(waitFor([] { return !kestrio::standin::control::groupCache().empty(); }));
  const std::string saved = kestrio::standin::control::groupCache();
  const Json cache = Json::parse(saved);
  EXPECT_EQ(cache["access_token"], account_answer::ownerMark(token_));
  EXPECT_EQ(cache["device_groups"], Json::parse(R"([{"name":"Lab"},{"name":"Office"}])"));
  EXPECT_EQ(cache["users"], Json::parse(R"([{"name":"ada","display_name":"User ada"},{"name":"bob","display_name":"User bob"}])"));
  EXPECT_EQ(cache["peers"][0], Json::parse(R"({"id":"1","username":"u1","hostname":"h1","platform":"Linux","login_name":"bob","device_group_name":"Lab"})"));

  run(group().reset());
  EXPECT_TRUE(kestrio::standin::control::groupCache().empty()) << "a reset drops the stored cache";
  int listenerCalls = 0;
  group().addPeerUpdateListener("AllPeersLoader", [&] { ++listenerCalls; });
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> peers;
  };
  const std::string foreign = Json{{"access_token", token_}, {"peers", cache["peers"]}}.dump();
  Json broken = cache;
  // The 5 stands behind two good peers, so a restore that stops at it has already taken 1 and 2.
  broken["peers"].push_back(5);
  const std::vector<Case> cases = {
      {"marked with the raw token", foreign, {}},
      {"the pull's own", saved, {"1", "2"}},
      {"a bad element after a good one", broken.dump(), {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    group().cacheLoadTried = false;
    kestrio::standin::control::setGroupCache(c.text);
    run(group().loadCache());
    std::vector<std::string> shown;
    for (const models::Peer& peer : group().peersModel->peers()) shown.push_back(peer.id.toStdString());
    EXPECT_EQ(shown, c.peers) << "the tab's list is the restored one";
  }
  EXPECT_EQ(listenerCalls, 1) << "only the complete restore tells the listeners";
  ASSERT_EQ(group().deviceGroups.size(), 2u);
  EXPECT_EQ(group().deviceGroups[0].name, "Lab");
  ASSERT_EQ(group().users.size(), 2u);
  EXPECT_EQ(group().users[1].displayName, "User bob");
  EXPECT_EQ(group().peers->at(0).loginName, "bob") << "the login name comes back from its cache key";
  EXPECT_EQ(group().peers->at(0).platform, "Linux");
}

// A main window's model with a loaded, writable current book, syncing by the option.
class SyncTest : public AddressBookTest {
 protected:
  void SetUp() override {
    AddressBookTest::SetUp();
    setLocalOption("sync-ab-with-recent-sessions", "Y");
    // The type is main only while the model is built and is reset straight after, yet the timer
    // tests still tick: the choice to start the timer falls in the constructor.
    utils::launchState(window()).currentDesktopType = consts::DesktopType::main;
    model_ = std::make_unique<models::AbModel>(window());
    utils::launchState(window()).currentDesktopType.reset();
  }
  void TearDown() override {
    // The model was built on the window, so it goes before the base class takes its fixture down.
    model_.reset();
    AddressBookTest::TearDown();
  }
  // Puts a book into the model without a request. The two flags make it count as pulled, and the
  // rule decides whether it may sync: 2 can be written, 1 is read-only.
  void loadedBook(int rule) {
    auto book = std::make_shared<models::Ab>(window(), models::AbProfile{"g1", "team", "bob", Json(), rule}, false);
    book->lastPullOk = true;
    model_->abByName.emplace_back("team", book);
    model_->currentAbName.set("team");
    model_->profileListPulled = true;
  }
  // One timer period, with the work it starts.
  void tick() {
    clock_->advance(std::chrono::milliseconds(500));
    QApplication::processEvents(QEventLoop::AllEvents, 2);
    // Returns only when the sync that the tick may have started is over, so the call counts read
    // afterwards are final. If none started, the condition holds at once.
    EXPECT_TRUE(test_support::pumpUntil([&] { return !model_->recentSyncRunning; })) << "the sync did not end";
  }
  size_t recentLoads() { return control::callsOf("main_load_recent_peers_for_ab").size(); }
  std::unique_ptr<models::AbModel> model_;
};

TEST_F(SyncTest, TheTimerActsOnEverySixthTickAndAfterTheSwitch) {
  // The counter starts at 0 and every sixth value acts. The first tick, at 0, does a full sync;
  // the five after it, 1 to 5, do nothing; the next, at 6, asks only for newly stored peers.
  loadedBook(2);
  tick();
  ASSERT_EQ(recentLoads(), 1u) << "the first tick acts";
  EXPECT_EQ(control::callsOf("main_load_recent_peers_for_ab")[0].args[0].value, "[]");
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(recentLoads(), 1u);
  EXPECT_TRUE(control::callsOf("main_get_new_stored_peers").empty());
  tick();
  EXPECT_EQ(control::callsOf("main_get_new_stored_peers").size(), 1u) << "tick 6";
  run(model_->setShouldAsync(true));
  // Counted after the switch, so that only the load of the next tick is measured; the switch does
  // not have to wait for counter 12.
  const size_t before = recentLoads();
  tick();
  ASSERT_EQ(recentLoads(), before + 1) << "the next tick syncs all recent peers";
  EXPECT_EQ(control::callsOf("main_load_recent_peers_for_ab").back().args[0].value, "[]");
}

TEST_F(SyncTest, AModelThatOutlivesItsWindowTicksNoMore) {
  std::unique_ptr<toolkit_test::ToolkitWindow> closing = toolkit_test::makeWindow();
  utils::launchState(closing->engine()).currentDesktopType = consts::DesktopType::main;
  models::AbModel outliving(closing->engine());
  // Closed before the first period has passed, so a counter above 0 could only come from a tick
  // without the window.
  closing.reset();
  toolkit_test::settle();
  // Seven periods would cover the acting values 0 and 6. tick() is not used because it waits on
  // model_, another model.
  for (int i = 0; i < 7; ++i) clock_->advance(std::chrono::milliseconds(500));
  EXPECT_EQ(outliving.syncTickCount, 0) << "the timer ran on the closed window";
}

TEST_F(SyncTest, AnEmptyFeedEndsTheSync) {
  loadedBook(2);
  // With a full sync pending the tick would load the recent peers instead of asking for the feed.
  model_->fullRecentSyncPending = false;
  for (const char* feed : {"", "[]"}) {
    SCOPED_TRACE(feed);
    control::script("main_get_new_stored_peers", Answer{feed});
    model_->syncTickCount = 0;
    const size_t feeds = control::callsOf("main_get_new_stored_peers").size();
    tick();
    EXPECT_TRUE(waitFor([&] { return control::callsOf("main_get_new_stored_peers").size() > feeds && !model_->recentSyncRunning; }));
    EXPECT_EQ(recentLoads(), 0u);
  }
}

TEST_F(SyncTest, AReadOnlyCurrentBookNeverSyncs) {
  loadedBook(1);
  // Thirteen ticks run the counter from 0 to 12, so three acting ones, 0, 6 and 12, pass without a
  // call.
  for (int i = 0; i < 13; ++i) tick();
  EXPECT_EQ(recentLoads(), 0u);
  EXPECT_TRUE(control::callsOf("main_get_new_stored_peers").empty());
}

TEST_F(SyncTest, ASameServerPeerGetsOnlyItsHash) {
  account_test::SeedBook mine = book("g1", "My address book", true);
  // Peer 1 is marked same_server and gets a new host name, which must not be sent. Peer 2 has no
  // mark, but its recent host name is empty and is left out as well. Both updates therefore hold
  // just hash and id.
  mine.peers = {Json{{"id", "1"}, {"hostname", "old"}, {"same_server", true}}, Json{{"id", "2"}, {"hostname", "kept"}}};
  books_->addBook(mine);
  pullBooks();
  server_->http().clearLog();
  const auto recent = [](const char* id, const char* host) {
    return models::Peer::fromJson(Json{{"id", id}, {"hostname", host}, {"hash", "h"}});
  };
  run(ab().current().syncFromRecent({recent("1", "new"), recent("2", "")}));
  const auto updates = requestsTo("/api/ab/peer/update/");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].body, R"({"hash":"h","id":"1"})");
  EXPECT_EQ(updates[1].body, R"({"hash":"h","id":"2"})") << "an empty recent host name clears nothing";
  EXPECT_EQ((*ab().current().abPeers)[1].hostname, "kept");
}

}  // namespace
