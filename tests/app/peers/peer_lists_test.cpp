/*
 * Feeds the window's peer lists with pushed events and checks four things after each: the records,
 * the ids, the kind of the last update and how often listeners were told. Loads replace a list as
 * a whole, while online answers only change a flag on records already in it, so the tests depend
 * on the order of the pushes. The last test goes through the scripted core instead, where answers
 * arrive later and have to be pumped for.
 */
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "peers_fixture.h"

using namespace peers_test;
using models::Peers;
using models::UpdateEvent;

namespace {

class PeerListsTest : public PeersTest {
 protected:
  Peers& recent() { return *ffi().recentPeersModel; }
  // Runs up from the moment counting() is called and is never reset, so later expectations in a
  // test state running totals.
  int notifications = 0;
  engine::Subscription counting() {
    return recent().listen([this] { ++notifications; });
  }
  // Keeps list order and repeats duplicates: with "1", "2", "1" loaded and both ids online it
  // returns 1, 2, 1.
  std::vector<std::string> onlineIds() {
    std::vector<std::string> ids;
    for (const auto& peer : recent().peers()) {
      if (peer.online) ids.push_back(peer.id.toStdString());
    }
    return ids;
  }
};

TEST_F(PeerListsTest, ALoadKeepsTheOnlineStateOfKnownIds) {
  auto subscription = counting();
  load("load_recent_peers", {peerJson("1"), peerJson("2")});
  ASSERT_EQ(recent().peers().size(), 2u);
  push({{"name", "callback_query_onlines"}, {"onlines", "1,2"}, {"offlines", ""}});
  EXPECT_EQ(recent().event(), UpdateEvent::online);
  // This text is built like the first one, so "2" can only be online because its state was carried
  // over by id. "1" drops out and the new "3" starts offline.
  push({{"name", "load_recent_peers"}, {"peers", nlohmann::json({peerJson("2"), peerJson("3")}).dump()},
        {"ids", "2,3"}});
  EXPECT_EQ(onlineIds(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(recent().ids(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(recent().event(), UpdateEvent::load);
  EXPECT_EQ(notifications, 3);

  // An empty text is still a load: it clears records and ids and notifies once more.
  push({{"name", "load_recent_peers"}, {"peers", ""}});
  EXPECT_TRUE(recent().peers().empty());
  EXPECT_TRUE(recent().ids().empty());
  EXPECT_EQ(notifications, 4);
}

TEST_F(PeerListsTest, OnlineAnswersNotifyOncePerChangeSet) {
  load("load_recent_peers", {peerJson("1"), peerJson("2"), peerJson("1")});
  auto subscription = counting();
  struct Case {
    const char* onlines;
    const char* offlines;
    int notified;
    std::vector<std::string> online;
  };
  // The rows share one list and one counter, so their order matters. The total stays 1 through
  // three rows and reaches 2 when "1" goes offline.
  const Case cases[] = {
      {"1,2", "", 1, {"1", "2", "1"}},
      {"1,2", "", 1, {"1", "2", "1"}},  // unchanged: silent
      {"9", "8", 1, {"1", "2", "1"}},   // unknown: silent
      {"", "1", 2, {"2"}},              // both duplicates go offline in one change set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.onlines) + "/" + c.offlines);
    push({{"name", "callback_query_onlines"}, {"onlines", c.onlines}, {"offlines", c.offlines}});
    EXPECT_EQ(notifications, c.notified);
    EXPECT_EQ(onlineIds(), c.online);
  }
}

TEST_F(PeerListsTest, ABadPeersTextEmptiesTheListAndLogsNoExcerpt) {
  load("load_recent_peers", {peerJson("1")});
  auto subscription = counting();
  // The four texts are broken syntax, an object instead of an array, an array whose second record
  // has a numeric alias, and an array holding a plain string. One bad record is enough to drop the
  // good one beside it.
  for (const char* bad : {R"([{"id":"5","password":"hunter2", oops}])", R"({"id":"5","password":"hunter2"})",
                          R"([{"id":"5","password":"hunter2"},{"alias":7}])", R"(["hunter2"])"}) {
    SCOPED_TRACE(bad);
    UiLog log;
    // Refilling first makes the empty check below mean something. Each round notifies twice, once
    // for this load and once for the bad one, so four rounds give 8.
    load("load_recent_peers", {peerJson("1")});
    push({{"name", "load_recent_peers"}, {"peers", bad}, {"ids", "5"}});
    EXPECT_TRUE(recent().peers().empty());
    EXPECT_EQ(recent().ids(), (std::vector<std::string>{"5"}));
    EXPECT_TRUE(log.contains("peers(): "));
    EXPECT_FALSE(log.contains("hunter2"));
  }
  EXPECT_EQ(notifications, 8);
}

TEST_F(PeerListsTest, ALoadWithoutAPeersTextChangesNothing) {
  load("load_recent_peers", {peerJson("1")});
  auto subscription = counting();
  // A number or a missing key is not taken as a load, unlike the empty string, which clears the
  // list.
  push({{"name", "load_recent_peers"}, {"peers", 3}});
  push({{"name", "load_recent_peers"}});
  EXPECT_EQ(recent().peers().size(), 1u);
  EXPECT_EQ(notifications, 0);
}

TEST_F(PeerListsTest, ListsWithAProviderShowItsListAndIgnoreThePeersText) {
  models::GroupModel& group = *ffi().groupModel;
  group.peers->push_back(models::Peer::fromJson(peerJson("g1")));
  int notified = 0;
  auto subscription = group.peersModel->listen([&] { ++notified; });
  load("load_group_peers", {peerJson("other")});
  ASSERT_EQ(group.peersModel->peers().size(), 1u);
  // Comparing addresses proves that the list shows the group's own vector and not a copy of it.
  // The load still notifies once although its text is ignored.
  EXPECT_EQ(&group.peersModel->peers(), group.peers.get());
  EXPECT_EQ(notified, 1);
  load("load_address_book_peers", {peerJson("other")});
  EXPECT_TRUE(ffi().abModel->peersModel->peers().empty());
}

TEST_F(PeerListsTest, ALaterSessionObjectDoesNotReplaceTheWindowsLists) {
  // The second object is made for the same window while the first is registered, so the load below
  // must reach the first one alone.
  auto later = models::FFI::create(window());
  EXPECT_FALSE(later->recentPeersModel->registeredLoad);
  EXPECT_FALSE(later->recentPeersModel->registeredOnlines);
  EXPECT_TRUE(recent().registeredLoad);
  load("load_recent_peers", {peerJson("1")});
  EXPECT_EQ(recent().peers().size(), 1u);
  EXPECT_TRUE(later->recentPeersModel->peers().empty());
}

TEST_F(PeerListsTest, TheStandInCoreAnswersLoadsAndOnlineQueries) {
  control::setPeers({.recent = {peerJson("1"), peerJson("2")}, .favorites = {"2"}, .online = {"2"}});
  auto& core = models::platformFFI(window()).ffiBind();
  engine::spawn(core.mainLoadRecentPeers());
  engine::spawn(core.mainLoadFavPeers());
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi().favoritePeersModel->peers().size() == 1; }));
  EXPECT_EQ(recent().peers().size(), 2u);
  engine::spawn(core.queryOnlines({"1", "2"}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return onlineIds() == std::vector<std::string>{"2"}; }));
  // One online answer updates the favourites as well as the recent list.
  EXPECT_TRUE(ffi().favoritePeersModel->peers()[0].online);
}

}  // namespace
