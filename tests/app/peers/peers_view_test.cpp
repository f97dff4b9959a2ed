/*
 * Checks how peers are matched, sorted and shown as cards. The first tests call the match
 * functions directly on peers built from JSON; the others build real views on the window from
 * PeersTest, feed them through the core's load events and read back the grid. Sort order, search
 * text and card type are kept per window, so a change made through their accessors reaches the
 * views without a call on them. Loading and layout run on the event loop, which is why the tests
 * pump it before they read the grid.
 */
#include <QImage>
#include <QLabel>
#include <QPalette>

#include "common/common.h"
#include "common/widgets/peers_view.h"
#include "models/group_model.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"
#include "peers_fixture.h"

using namespace peers_test;
using models::Peer;
using models::PeerTabIndex;

namespace {

Peer peer(nlohmann::ordered_json json) { return Peer::fromJson(json); }

std::vector<std::string> ids(const std::vector<const Peer*>& peers) {
  std::vector<std::string> out;
  for (const Peer* p : peers) out.push_back(p->id.toStdString());
  return out;
}

class PeersViewTest : public PeersTest {
 protected:
  std::vector<nlohmann::json> many(int count) {
    std::vector<nlohmann::json> out;
    for (int i = 0; i < count; ++i) out.push_back(peerJson(std::to_string(100000 + i), "host" + std::to_string(i)));
    return out;
  }
  std::vector<std::string> gridIds(BasePeersView& view) {
    std::vector<std::string> out;
    // count() covers the whole list, but cards exist just for the part built so far, so cardAt may
    // give null and the result can be shorter than count().
    for (int i = 0; i < view.grid()->count(); ++i) {
      if (auto card = view.grid()->cardAt(i)) out.push_back(card->peer().id.toStdString());
    }
    return out;
  }
};

// The search text is looked for anywhere inside a field: "345" matches the id 123456. The note
// counts on the ab and group tabs alone, so "rack" fails on recent and fav. matchPeer leaves the
// case of the search text as it is, hence "Office" fails where "office mac" matches.
TEST(MatchPeer, FieldsCaseAndNotes) {
  const Peer p = peer({{"id", "123456"}, {"hostname", "Studio"}, {"username", "Anna"}, {"alias", "Office Mac"}, {"note", "rack 7"}});
  struct Case {
    const char* search;
    PeerTabIndex tab;
    bool matches;
  };
  const Case cases[] = {
      {"", PeerTabIndex::recent, true},        {"345", PeerTabIndex::recent, true},
      {"studio", PeerTabIndex::fav, true},     {"ann", PeerTabIndex::lan, true},
      {"office mac", PeerTabIndex::recent, true}, {"Office", PeerTabIndex::recent, false},  // callers lower-case
      {"rack", PeerTabIndex::recent, false},   {"rack", PeerTabIndex::fav, false},
      {"rack", PeerTabIndex::ab, true},        {"rack", PeerTabIndex::group, true},
      {"zzz", PeerTabIndex::ab, false},
  };
  for (const Case& c : cases) EXPECT_EQ(common::matchPeer(c.search, p, c.tab), c.matches) << c.search;
}

// The calls share one list that matchPeers reorders in place, so each expectation depends on the
// calls before it and the lines cannot be moved freely.
TEST_F(PeersViewTest, SearchTextIsTrimmedAndLowerCasedAndSortKeysOrder) {
  std::vector<Peer> list = {peer({{"id", "45"}, {"hostname", "b"}, {"username", "Z"}}),
                            peer({{"id", "123"}, {"hostname", "C"}, {"username", "y"}, {"alias", ""}}),
                            peer({{"id", "9"}, {"hostname", "a"}, {"username", "x"}, {"alias", "Zed Office"}})};
  // This has to come before the first match call, while index 0 is still the peer with id 45.
  list[0].online = true;
  auto match = [&](const char* search, const char* sort, bool keepOrder = false) {
    return ids(peers_view::matchPeers(window(), list, keepOrder, PeerTabIndex::fav, search, sort));
  };
  // Ids are compared as text, not as numbers: "123" comes before "45" and "45" before "9".
  EXPECT_EQ(match("", "Remote ID"), (std::vector<std::string>{"123", "45", "9"}));
  EXPECT_EQ(match("   ", "Remote Host"), (std::vector<std::string>{"9", "45", "123"}));
  EXPECT_EQ(match("", "Username"), (std::vector<std::string>{"9", "123", "45"}));
  // Peer 45 is online and moves to the front. The previous call left 9, 123, 45, so the two
  // offline peers keep 9 before 123.
  EXPECT_EQ(match("", "Status"), (std::vector<std::string>{"45", "9", "123"}));  // stable among the offline
  EXPECT_EQ(match("  OFFICE ", "Remote ID"), (std::vector<std::string>{"9"}));
  // With keepOrder the sort name is ignored. The call before sorted the list by id, so 123, 45, 9
  // stays, where sorting by host would give 9, 45, 123.
  EXPECT_EQ(match("", "Remote Host", true), (std::vector<std::string>{"123", "45", "9"}));  // as last sorted
  EXPECT_EQ(list[0].id.toStdString(), "123") << "the list itself was sorted in place";
  EXPECT_EQ(match("", "nonsense"), (std::vector<std::string>{"123", "45", "9"}));
  auto& core = models::platformFFI(window()).ffiBind();
  // The unknown sort name also ends in the stored option as Remote ID. That write may finish after
  // matchPeers returns, so the loop is pumped until it shows.
  EXPECT_TRUE(test_support::pumpUntil([&] { return core.getLocalUiOption("peer-sorting") == "Remote ID"; }));
  EXPECT_EQ(core.getLocalUiOption("peer-sorting"), "Remote ID");
}

TEST_F(PeersViewTest, TheRecentTabKeepsTheCoresOrderWhileFavouritesSort) {
  // Set before the views exist, so both start with the same sort and differ just in whether they
  // apply it.
  peers_view::peerSort(window()).set("Remote Host");
  const std::vector<nlohmann::json> sent = {peerJson("1", "zeta"), peerJson("2", "alpha"), peerJson("3", "mid")};
  control::setPeers({.recent = sent, .favorites = {"1", "2", "3"}, .favoriteRecords = sent});
  RecentPeersView recent(window());
  FavoritePeersView favorites(window());
  for (auto* view : {static_cast<BasePeersView*>(&recent), static_cast<BasePeersView*>(&favorites)}) {
    view->resize(800, 600);
    view->show();
  }
  ASSERT_TRUE(test_support::pumpUntil([&] { return recent.grid()->count() == 3 && favorites.grid()->count() == 3; }));
  EXPECT_EQ(gridIds(recent), (std::vector<std::string>{"1", "2", "3"}));
  // By host the order is alpha (2), mid (3), zeta (1), while the recent tab above shows 1, 2, 3 as
  // sent.
  EXPECT_EQ(gridIds(favorites), (std::vector<std::string>{"2", "3", "1"}));
  // Each view asks the core for its own list once; a second request here would mean that sorting
  // or showing triggers a reload.
  EXPECT_EQ(argsOf("main_load_recent_peers").size(), 1u);
  EXPECT_EQ(argsOf("main_load_fav_peers").size(), 1u);
}

TEST_F(PeersViewTest, AtMostAThousandCardsOnlyThoseInViewBuilt) {
  BasePeersView view(window(), *ffi().favoritePeersModel, PeerTabIndex::fav);
  view.resize(700, 500);
  view.show();
  // Until a load event arrives the view is waiting, which is a different state from having an
  // empty list.
  EXPECT_TRUE(view.waiting());
  load("load_fav_peers", many(1500));
  ASSERT_TRUE(test_support::pumpUntil([&] { return view.grid()->count() > 0; }));
  test_support::pumpFor(20ms);
  // Of the 1500 peers sent, 1000 get a place in the grid, and the tab model caches the same 1000.
  EXPECT_EQ(view.grid()->count(), 1000);
  EXPECT_EQ(ffi().peerTabModel->cachedPeers().size(), 1000u);
  // Three columns of 220 + 12; rows of 152: 500 px plus the margin on each side hold five rows.
  const int columns = 3, rowsBuilt = (500 + LazyPeerGrid::kBuildMargin + 152 - 1) / 152;
  // Adding 152 - 1 before the division rounds up, so a row that is only partly inside the view
  // plus margin is built as well. One margin is counted because the grid is scrolled to the top.
  EXPECT_EQ(view.grid()->builtCount(), columns * rowsBuilt);
  peer_card::peerCardUiType(window()).set(PeerUiType::list);
  test_support::pumpFor(20ms);
  // An upper bound rather than an exact number: it allows the cards built for the grid to be kept
  // while the list rows for the view and both margins are added.
  EXPECT_LE(view.grid()->builtCount(), columns * rowsBuilt + (500 + 2 * LazyPeerGrid::kBuildMargin) / 57 + 1);
  EXPECT_EQ(view.grid()->count(), 1000);
}

TEST_F(PeersViewTest, EmptyListsShowTheirTips) {
  BasePeersView favorites(window(), *ffi().favoritePeersModel, PeerTabIndex::fav);
  BasePeersView group(window(), *ffi().groupModel->peersModel, PeerTabIndex::group);
  load("load_fav_peers", {});
  // No event is pushed for the group view, so both tips are awaited before either is compared.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !favorites.emptyTip().isEmpty() && !group.emptyTip().isEmpty(); }));
  EXPECT_EQ(favorites.emptyTip().toStdString(), common::translate(window(), "empty_favorite_tip"));
  EXPECT_EQ(group.emptyTip(), "Empty");
  // The sad face follows the text colour of the look, dark included.
  for (QColor text : {QColor(Qt::white), QColor(Qt::black)}) {
    QPalette look = favorites.palette();
    look.setColor(QPalette::WindowText, text);
    // The icon is fetched again on each pass and its pixmap read after the palette change, so the
    // sampled pixel shows the new text colour.
    favorites.setPalette(look);
    auto* icon = favorites.findChild<QLabel*>("emptyIcon");
    ASSERT_TRUE(icon);
    const QImage face = icon->pixmap().toImage();
    EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 8).rgb(), text.rgb()) << text.name().toStdString();
  }
  // Peers that none of which match show no cards and no tip.
  load("load_fav_peers", {peerJson("1")});
  peers_view::peerSearchText(window()).set("zzz");
  // The list is no longer empty, so the tip goes away even though the search for "zzz" leaves no
  // card. The tip speaks of the list, not of the search result.
  ASSERT_TRUE(test_support::pumpUntil([&] { return favorites.emptyTip().isEmpty() && !favorites.waiting(); }));
  test_support::pumpFor(20ms);
  EXPECT_EQ(favorites.grid()->count(), 0);
}

}  // namespace
