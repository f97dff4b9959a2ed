// The ID field's suggestions: one merged list from the address books, the accessible devices, the discovered
// peers and the recent sessions; the online query 300 ms after the typing pauses; and the rows that show them.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "common/widgets/autocomplete.h"
#include "common/widgets/autocomplete/all_peers_loader.h"
#include "common/widgets/autocomplete/autocomplete_peer_tile.h"
#include "desktop/pages/connection_page.h"
#include "models/ab_profile.h"
#include "models/peer_model.h"
#include "group_autocomplete_fixture.h"

namespace group_autocomplete_test {
namespace {

using namespace std::chrono_literals;
using peers_test::control::callsOf;
using Ids = std::vector<std::string>;

// The IDs of each online query the core received.
std::vector<Ids> queries() {
  // The ID list is the first value of the recorded call; one entry per call, in the order they
  // were sent.
  std::vector<Ids> out;
  for (const auto& call : callsOf("query_onlines")) out.push_back(call.values()[0].get<Ids>());
  return out;
}

// Discovered peers 1000000001 … as the core's load event brings them.
std::vector<nlohmann::json> discovered(int count) {
  std::vector<nlohmann::json> peers;
  for (int i = 1; i <= count; ++i) peers.push_back(peers_test::peerJson(std::to_string(1000000000 + i)));
  return peers;
}

// Makes the connection page the window's content. Tests type into its ID field and then look at
// candidates(), the suggestions as data, or at tiles(), the rows that draw them.
class AutocompleteTest : public SignedInTest {
 protected:
  QWidget* home() override { return shownPage_ = new desktop::ConnectionPage(window()); }

  // The focus is what makes the page ask the core for its peer lists. Showing and activating the
  // window belong inside the callback, because a request made before loadingCoreLists takes its
  // counts would not be waited for.
  void focusField() {
    // Activating the window may already give the field the focus.
    loadingCoreLists([&] {
      QWidget* top = shownPage_->window();
      top->show();
      top->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(top, 2000)) << "the window is not active: the field cannot take the focus";
      shownPage_->idField()->setFocus();
      ASSERT_TRUE(test_support::pumpUntil([&] { return shownPage_->idField()->hasFocus(); }));
    });
    test_support::pumpFor(30ms);
  }
  // Types one character and lets the event loop run once, without moving the manual clock; tests
  // about the pause call advance themselves.
  void key(char c) {
    QTest::keyClick(shownPage_->idField(), c);
    QApplication::processEvents();
  }
  std::vector<AutocompletePeerTile*> tiles() {
    std::vector<AutocompletePeerTile*> out;
    for (QWidget* child : shownPage_->candidateList()->findChildren<QWidget*>()) {
      // isVisibleTo asks whether the row is hidden anywhere between itself and the page, so rows
      // of a closed suggestion list do not count.
      if (auto* tile = dynamic_cast<AutocompletePeerTile*>(child); tile && tile->isVisibleTo(shownPage_)) out.push_back(tile);
    }
    return out;
  }

  desktop::ConnectionPage* shownPage_ = nullptr;
};

TEST_F(AutocompleteTest, SourcesMergeIntoOneRowPerPeerWithTheFirstSourcesFields) {
  account_test::SeedBook personal = book("p1", "My address book", true);
  personal.peers = {peer("111111119")};
  personal.peers[0]["alias"] = "Office";
  // The book is the first source, the group the second. Both peers come again below in the recent
  // list with other fields, which must lose.
  books_->addBook(personal);
  books_->addDevice(device("222222229", "ada", "", "group-host"));
  pullBooks();
  ASSERT_FALSE(ab().allPeers().empty()) << "the book brought no peer";
  pullGroup();
  focusField();
  nlohmann::json renamed = peers_test::peerJson("111111119", "recent-office", "", "old name");
  // The recent event tests three things at once: known peers with other names, an empty ID both in
  // peers and in ids, which must give no row, and 333333339, which stands only in ids and so has
  // no host name.
  push({{"name", "load_recent_peers"},
        {"peers", nlohmann::json::array({renamed, peers_test::peerJson("222222229", "recent-group-host"),
                                         peers_test::peerJson(""), peers_test::peerJson("444444449", "recent-host")})
                      .dump()},
        {"ids", "111111119,333333339,,444444449"}});
  // The online state comes apart from the sources and must land on the merged row: only 111111119
  // is expected online.
  push({{"name", "callback_query_onlines"}, {"onlines", "111111119"}, {"offlines", "222222229"}});

  // Each of the four IDs contains a 9, so this one key filters none of them out.
  QTest::keyClicks(shownPage_->idField(), "9");
  // The suggestions are gathered asynchronously: wait for as many as are expected, then look at all of them.
  test_support::pumpUntil([&] { return shownPage_->candidates().size() >= 4; });
  struct Row {
    std::string id, alias, hostname;
    bool online;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> got;
  for (const models::Peer& p : shownPage_->candidates()) {
    got.push_back({p.id.toStdString(), p.alias.toStdString(), p.hostname.toStdString(), p.online});
  }
  // The book's peer, then the group's, the recent one and the bare ID the recent event only named.
  const std::vector<Row> expected{{"111111119", "Office", "host-111111119", true},
                                  {"222222229", "", "group-host", false},
                                  {"444444449", "", "recent-host", false},
                                  {"333333339", "", "", false}};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i] == expected[i]) << i << ": " << got[i].id << " " << got[i].alias << " " << got[i].hostname;
  }
}

TEST_F(AutocompleteTest, ATaggedRowDrawsItsBooksTagColoursAndNamesTheTagsInItsTooltip) {
  account_test::SeedBook personal = book("p1", "My address book", true);
  personal.tags = {tag("work", 0xFFFF0000), tag("home", 0xFF00AA00)};
  personal.peers = {peer("123456789", {"work", "home"})};
  books_->addBook(personal);
  pullBooks();
  ASSERT_FALSE(ab().allPeers().empty()) << "the book brought no peer";
  // The first pull tells its listeners before the current book's own pull has brought the peers.
  run(ab().pullAb(models::ForcePullAb::current));
  focusField();
  QTest::keyClicks(shownPage_->idField(), "1234");
  test_support::pumpUntil([&] { return !tiles().empty(); });
  ASSERT_EQ(tiles().size(), 1u);
  AutocompletePeerTile* tile = tiles()[0];
  EXPECT_EQ(tile->toolTip().toStdString(), tr("Tags") + ": work, home");
  // The colours follow the order of the peer's own tags, work before home.
  EXPECT_EQ(tile->tagColors(), (std::vector<QColor>{QColor(0xFFFF0000), QColor(0xFF00AA00)}));
  // The dots end 10 from the right edge with their centres 5 + 3 below the top: the last one's crescent just
  // right of its centre, the first disc 4 further left.
  const QImage drawn = tile->grab().toImage();
  // The last dot's centre lies its radius of 4 inside the margin of 10: in a row 300 wide that is
  // x = 286, so the pixels looked at are 287 and 282.
  const int lastCentre = tile->width() - 10 - 4;
  EXPECT_EQ(drawn.pixelColor(lastCentre + 1, 8), QColor(0xFF00AA00));
  EXPECT_EQ(drawn.pixelColor(lastCentre - 4, 8), QColor(0xFFFF0000));
}

TEST(AutocompleteMerge, FirstSourceWinsOnlineIsOredEmptyIdsDropped) {
  auto peer = [](const char* id, const char* alias, bool on) {
    models::Peer p;
    p.id = id;
    p.alias = alias;
    p.online = on;
    return p;
  };
  // Peer 1 keeps the first book's alias but takes online from the second; 2 is the group's and
  // online through the LAN entry; 3 keeps the LAN's alias over the recent one. Of the bare IDs,
  // the empty one is dropped, 1 is already known, and the two 4s make a single row.
  const auto merged = autocomplete::mergeAutocompletePeers(
      {peer("1", "first book", false), peer("1", "second book", true), peer("", "no id", true)},
      {peer("2", "group", false)}, {peer("2", "lan", true), peer("3", "lan", false)}, {peer("3", "recent", false)},
      {"4", "", "1", "4"});
  std::vector<std::tuple<std::string, std::string, bool>> got;
  for (const auto& p : merged) got.emplace_back(p.id.toStdString(), p.alias.toStdString(), p.online);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, bool>>{
                     {"1", "first book", true}, {"2", "group", true}, {"3", "lan", false}, {"4", "", false}}));
}

TEST(AutocompleteOnlineStates, OnlineWinsOverOfflineAndUnnamedPeersKeepTheirState) {
  std::vector<models::Peer> peers(3);
  peers[0].id = "a";
  peers[1].id = "b";
  peers[2].id = "c";
  peers[2].online = true;
  // The offline IDs come first, the online ones second. Peer a is in both and ends online, b was
  // offline already, and c is in neither and stays online. The result is true because a changed.
  EXPECT_TRUE(autocomplete::updateAutocompletePeerOnlineStates(peers, {"a", "b"}, {"a"}));
  EXPECT_TRUE(peers[0].online);
  EXPECT_FALSE(peers[1].online);
  EXPECT_TRUE(peers[2].online);
  // Both peers already have these states, so the result is false and a caller can skip the redraw.
  EXPECT_FALSE(autocomplete::updateAutocompletePeerOnlineStates(peers, {"b"}, {"a"})) << "nothing changes twice";
}

TEST_F(AutocompleteTest, OneQueryOfTheFirstTwentyIdsGoesOut300msAfterTheTypingPauses) {
  focusField();
  // Loaded only after focusField has waited for the core's own lists; a late answer would
  // otherwise replace these thirty peers.
  load("load_lan_peers", discovered(30));
  ASSERT_TRUE(queries().empty());
  // Five keys 100 ms apart take longer than the 300 ms pause, so a timer that a new key did not
  // restart would have fired during the typing.
  for (char c : std::string("10000")) {
    key(c);
    advance(100ms);
  }
  ASSERT_EQ(shownPage_->candidates().size(), 30u);
  EXPECT_TRUE(queries().empty()) << "the last keystroke was 100 ms ago";
  // 100 ms passed after the last key inside the loop; with these 199 it is 299, one short of the
  // pause.
  advance(199ms);
  EXPECT_TRUE(queries().empty()) << "299 ms after the last keystroke";
  advance(1ms);
  ASSERT_EQ(queries().size(), 1u);
  Ids first20;
  for (int i = 1; i <= 20; ++i) first20.push_back(std::to_string(1000000000 + i));
  Ids asked = queries()[0];
  // The order within a query is not under test. The IDs all have ten digits, so sorting them as
  // text is also sorting them by number.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, first20);

  // The same suggestions again within 5 s: nothing; 5 s after the query: asked again.
  key('0');
  advance(1000ms);
  EXPECT_EQ(queries().size(), 1u);
  // Now 1000 + 4300 = 5300 ms have passed since the first query. The text typed next, 1000000,
  // still matches all thirty peers, so only the time can let the second query through.
  advance(4300ms);
  key('0');
  advance(1000ms);
  EXPECT_EQ(queries().size(), 2u) << "5 s have passed since the first query";
  // Other suggestions within 5 s are asked for at once.
  key('0');
  key('1');
  ASSERT_EQ(shownPage_->candidates().size(), 10u) << "1000000010 to 1000000019";
  // The second query went out 300 ms into the last step of 1000, so the third follows it by 700 +
  // 300 = 1000 ms. It is sent within the 5 s because the IDs differ.
  advance(300ms);
  ASSERT_EQ(queries().size(), 3u);
  EXPECT_EQ(queries()[2].size(), 10u);
}

// A loader of its own, without a connection page.
class LoaderTest : public SignedInTest {};

// Shows first that queries, answers and merges work, then that clear stops each of them; without
// the first half the second could pass on a loader that does nothing.
TEST_F(LoaderTest, AfterClearNoQueryAnswerOrMergeReachesThePage) {
  AllPeersLoader loader(window());
  int redraws = 0;
  // The loader hands its change over as a function, and the callback has to run it, or the change
  // is lost. The count shows whether anything reached the page.
  loader.init([&](const std::function<void()>& change) {
    change();
    ++redraws;
  });
  std::vector<Ids> sent;
  // Stands in for the core, so queries are counted here and each one ends at once.
  loader.setQueryFn([&sent](std::vector<std::string> ids) -> QCoro::Task<> {
    sent.push_back(ids);
    co_return;
  });
  loadingCoreLists([&] { run(loader.getAllPeers()); });
  EXPECT_TRUE(loader.peersLoaded);
  const size_t lanLoads = callsOf("main_load_lan_peers").size();
  run(loader.getAllPeers());
  EXPECT_EQ(callsOf("main_load_lan_peers").size(), lanLoads) << "a second call returns at once";
  load("load_lan_peers", discovered(2));
  ASSERT_EQ(loader.peers.size(), 2u);
  loader.queryOnlines(loader.peers);
  advance(300ms);
  ASSERT_EQ(sent.size(), 1u);
  push({{"name", "callback_query_onlines"}, {"onlines", "1000000001"}, {"offlines", ""}});
  EXPECT_TRUE(loader.peers[0].online);

  const int before = redraws;
  // Past the 5 s limit the same IDs may be asked for again. Without this step the next query would
  // be held back anyway, and the test would say nothing about clear.
  advance(5000ms);
  loader.queryOnlines(loader.peers);
  // Comes before the 300 ms pause is over, while the query is still waiting.
  loader.clear();
  advance(1000ms);
  EXPECT_EQ(sent.size(), 1u) << "the pending query was cancelled";
  // The reverse of the first answer: had it been taken, both flags below would have changed.
  push({{"name", "callback_query_onlines"}, {"onlines", "1000000002"}, {"offlines", "1000000001"}});
  load("load_lan_peers", discovered(3));
  EXPECT_TRUE(loader.peers[0].online) << "an answer after clear changes no flag";
  EXPECT_FALSE(loader.peers[1].online);
  EXPECT_EQ(loader.peers.size(), 2u) << "a source change after clear merges nothing";
  EXPECT_EQ(redraws, before);
  loader.queryOnlines(loader.peers);
  advance(1000ms);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(AutocompleteTest, RowsShowTheAliasWithTheRawIdOrTheGroupedIdAndTakeTheSuggestionOnPress) {
  focusField();
  nlohmann::json named = peers_test::peerJson("123456789", "studio", "anna", "Studio Mac");
  nlohmann::json plain = peers_test::peerJson("123456780", "", "");
  nlohmann::json hostOnly = peers_test::peerJson("123456781", "box", "");
  load("load_lan_peers", {named, plain, hostOnly});
  QTest::keyClicks(shownPage_->idField(), "12345678");
  test_support::pumpUntil([&] { return tiles().size() >= 3; });
  ASSERT_EQ(tiles().size(), 3u);
  struct Row {
    std::string title, rawId, name;
  };
  // Keyed by ID, so the checks do not depend on the order of the rows.
  std::map<std::string, Row> rows;
  for (AutocompletePeerTile* tile : tiles()) {
    rows[tile->peer().id.toStdString()] = {tile->titleText().toStdString(), tile->idText().toStdString(),
                                           tile->nameText().toStdString()};
    EXPECT_EQ(tile->height(), 42);
    EXPECT_TRUE(tile->toolTip().isEmpty()) << "a peer without tags has no tooltip";
  }
  EXPECT_EQ(rows["123456789"].title, "Studio Mac");
  EXPECT_EQ(rows["123456789"].rawId, "(123456789)");
  EXPECT_EQ(rows["123456789"].name, "anna@studio");
  // Without an alias the grouped ID is the title itself, and the raw ID beside it stays empty
  // instead of repeating it.
  EXPECT_EQ(rows["123456780"].title, "123 456 780");
  EXPECT_EQ(rows["123456780"].rawId, "");
  EXPECT_EQ(rows["123456780"].name, "");
  // User and host are joined by @ only when both are there; a host alone stands by itself.
  EXPECT_EQ(rows["123456781"].name, "box");

  const std::vector<AutocompletePeerTile*> shown = tiles();
  AutocompletePeerTile* pick = *std::find_if(shown.begin(), shown.end(), [](auto* t) { return t->peer().id == "123456780"; });
  peers_test::clickItem(pick);
  // Waits for both effects of the press, the text in the field and the closed list; the two checks
  // below then tell which one is missing.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    return shownPage_->idField()->text() == "123 456 780" && !shownPage_->candidateList()->isVisible();
  }));
  EXPECT_EQ(shownPage_->idField()->text().toStdString(), "123 456 780");
  EXPECT_FALSE(shownPage_->candidateList()->isVisible());
}

}  // namespace
}  // namespace group_autocomplete_test

namespace group_autocomplete_test {
namespace {

// Follows one loader through a slow query, the 5 s limit and a failure, counting in sent how often
// a query really starts.
TEST_F(LoaderTest, AQueryUnderWayIsNotSentTwiceAndAFailedOneIsTriedAgain) {
  AllPeersLoader loader(window());
  loader.init(nullptr);
  std::vector<Ids> sent;
  bool fail = false;
  // The core takes a second to take each query.
  loader.setQueryFn([&sent, &fail](std::vector<std::string> ids) -> QCoro::Task<> {
    // Recorded before the delay, so the count rises when a query starts and not when it ends.
    sent.push_back(ids);
    co_await engine::delay(1000ms);
    // Read after the delay: the flag's value at the end of the query decides whether it fails.
    if (fail) throw std::runtime_error("core gone");
  });
  loadingCoreLists([&] { run(loader.getAllPeers()); });
  load("load_lan_peers", discovered(3));
  ASSERT_EQ(loader.peers.size(), 3u);

  loader.queryOnlines(loader.peers);
  advance(300ms);
  ASSERT_EQ(sent.size(), 1u);
  loader.queryOnlines(loader.peers);  // as a redraw on an early answer does
  advance(300ms);
  EXPECT_EQ(sent.size(), 1u) << "the same IDs are under way";
  // The query began at 300 ms and needs 1000, so at 300 + 300 + 700 = 1300 ms it has just ended.
  advance(700ms);
  loader.queryOnlines(loader.peers);
  advance(300ms);
  EXPECT_EQ(sent.size(), 1u) << "asked less than 5 s ago";

  fail = true;
  // Two IDs instead of three are another set, so the 5 s limit on the first query does not hold
  // this one back.
  const std::vector<models::Peer> two(loader.peers.begin(), loader.peers.begin() + 2);
  loader.queryOnlines(two);
  // 300 ms for the pause and 1000 for the query, which ends with the exception.
  advance(1300ms);
  ASSERT_EQ(sent.size(), 2u);
  // The same two IDs only 300 ms after the failure: a successful query would have blocked them for
  // 5 s.
  loader.queryOnlines(two);
  advance(300ms);
  EXPECT_EQ(sent.size(), 3u) << "a failed query leaves nothing asked";
  // Lets the third query end while sent and fail, which it refers to, still exist.
  advance(1000ms);
  loader.clear();
}

}  // namespace
}  // namespace group_autocomplete_test
