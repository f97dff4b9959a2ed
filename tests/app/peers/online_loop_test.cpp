/*
 * Checks when the peers view asks for online states: at once after a load, periodically while its
 * window is active, and shortly after the set of visible cards changes. start() loads the peers
 * and waits for the first query, so each test counts from one. Time then moves only through
 * advance() on a manual clock, and queries() and lastQueried() read the recorded calls.
 */
#include <QScrollBar>

#include "common/widgets/peers_view.h"
#include "engine/manual_clock.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "peers_fixture.h"

using namespace peers_test;
using models::PeerTabIndex;

namespace {

class OnlineLoopTest : public PeersTest {
 protected:
  // The view over the favourites, on the manual clock, after a load of count peers and the loop's start.
  void start(bool publicServer, int count, PeerUiType look = PeerUiType::grid) {
    // Scripted before the view exists, because the loop asks for it on starting and picks its
    // rhythm by the answer.
    control::script("main_is_using_public_server", Answer{publicServer});
    peer_card::peerCardUiType(window()).set(look);
    clock = std::make_unique<engine::ManualClock>();
    view = std::make_unique<BasePeersView>(window(), *ffi().favoritePeersModel, PeerTabIndex::fav);
    view->resize(700, 400);
    view->show();
    std::vector<nlohmann::json> peers;
    for (int i = 0; i < count; ++i) peers.push_back(peerJson(std::to_string(1000 + i)));
    load("load_fav_peers", peers);
    // The query made by the load itself; later counts include it.
    ASSERT_TRUE(test_support::pumpUntil([&] { return queries() == 1; }));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("main_is_using_public_server").empty(); }));
    test_support::pumpFor(20ms);
  }
  void TearDown() override {
    // The view runs on the manual clock, so it has to go first.
    view.reset();
    clock.reset();
    PeersTest::TearDown();
  }
  size_t queries() { return argsOf("query_onlines").size(); }
  std::vector<std::string> lastQueried() {
    std::vector<std::string> ids;
    const nlohmann::json last = argsOf("query_onlines").back();
    // An entry that isn't a string is replaced by the whole call's text, so a comparison fails
    // with the arguments in its message.
    for (const auto& id : last[0]) ids.push_back(id.is_string() ? id.get<std::string>() : last.dump());
    return ids;
  }
  void advance(std::chrono::milliseconds time) {
    // Time moves in steps of at most 100 ms with events handled after each, so queued work runs at
    // about its proper time; 250 ms becomes 100, 100 and 50.
    for (auto left = time; left > 0ms; left -= 100ms) {
      clock->advance(std::min(left, std::chrono::milliseconds(100)));
      QCoreApplication::processEvents();
    }
  }
  std::unique_ptr<engine::ManualClock> clock;
  std::unique_ptr<BasePeersView> view;
};

TEST_F(OnlineLoopTest, ALoadQueriesEveryShownIdAtOnce) {
  start(true, 40);
  EXPECT_EQ(lastQueried().size(), 40u);
  // Fewer cards than peers have been built, so the query can't have been limited to cards that
  // exist.
  EXPECT_LT(view->grid()->builtCount(), 40);
}

TEST_F(OnlineLoopTest, ThePublicServerGetsThreePeriodicQueriesThenNoneUntilRefocus) {
  start(true, 4);
  // Queries fall due about every 20 s: none by 19.9 s, one by 20.2 s, the next by 40.2 s. The
  // following 60 s would fit three more but bring one, the third and last. Focus starts the count
  // anew.
  advance(19900ms);
  EXPECT_EQ(queries(), 1u);
  advance(300ms);
  EXPECT_EQ(queries(), 2u);
  advance(20000ms);
  EXPECT_EQ(queries(), 3u);
  advance(60000ms);
  EXPECT_EQ(queries(), 4u);
  view->onWindowFocus();
  advance(300ms);
  EXPECT_EQ(queries(), 5u);
  EXPECT_EQ(lastQueried().size(), 4u);
}

TEST_F(OnlineLoopTest, AnotherServerIsQueriedEverySixSeconds) {
  start(false, 4);
  advance(60000ms);
  // 60 s hold ten intervals of 6 s; nine are accepted too, as each can run slightly over.
  EXPECT_GE(queries(), 1u + 9u);
  EXPECT_LE(queries(), 1u + 10u);
}

TEST_F(OnlineLoopTest, AnInactiveWindowSendsNoPeriodicQueriesButChangesStillGo) {
  start(false, 4);
  view->onWindowBlur();
  advance(30000ms);
  EXPECT_EQ(queries(), 1u);
  // A visible fraction of 0 takes 1000 out of the visible set, and that change is queried for the
  // remaining three despite the blur.
  view->onVisibilityChanged(view->_cardId("1000"), 0.0);
  advance(1400ms);
  EXPECT_EQ(queries(), 2u);
  EXPECT_EQ(lastQueried(), (std::vector<std::string>{"1001", "1002", "1003"}));
  advance(30000ms);
  EXPECT_EQ(queries(), 2u);
}

TEST_F(OnlineLoopTest, AScrollIsQueriedOneToOnePointThreeSecondsAfterItSettles) {
  start(true, 200, PeerUiType::list);
  advance(1500ms);  // the cards' first reports settle into a change query
  const size_t before = queries();
  view->grid()->verticalScrollBar()->setValue(2000);
  QCoreApplication::processEvents();
  // After the scroll, 0.9 s brings nothing and 1.3 s brings the change query.
  advance(900ms);
  EXPECT_EQ(queries(), before);
  advance(400ms);
  ASSERT_EQ(queries(), before + 1);
  for (const auto& id : lastQueried()) EXPECT_TRUE(view->visibleIds().count(QString::fromStdString(id))) << id;
  EXPECT_FALSE(view->visibleIds().count("1000"));
  advance(300ms);
  EXPECT_EQ(queries(), before + 2) << "the window is active: a periodic query at the next tick";
}

}  // namespace
