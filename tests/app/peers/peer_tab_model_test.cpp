/*
 * Checks the model behind the peer tabs: which tabs are shown and in what order, which one is
 * current, and which peers are selected. The stored options are written first and a new model is
 * then built from them, so a test that needs certain options sets them before calling fresh().
 * Reordering and hiding are written back to the same options. Selection works on the cached peers
 * of the current tab, which arrive some time after they are set, so tests pump before using them.
 */
#include "engine/manual_clock.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"
#include "peers_fixture.h"

using namespace peers_test;
using models::PeerTabModel;

namespace {

class PeerTabModelTest : public PeersTest {
 protected:
  // The core keeps these options in its files across tests.
  void SetUp() override {
    PeersTest::SetUp();
    for (const char* key : {"peer-tab-visible", "peer-tab-order", "peer-tab-index"}) setUiOption(key, "");
  }
  // Waits until the write is done, so that a model built next finds the value.
  void setUiOption(const std::string& key, const std::string& value) {
    ASSERT_TRUE(test_support::runTask(models::platformFFI(window()).ffiBind().setLocalUiOption(key, value)));
  }
  std::string uiOption(const std::string& key) { return models::platformFFI(window()).ffiBind().getLocalUiOption(key); }
  std::unique_ptr<PeerTabModel> fresh() { return std::make_unique<PeerTabModel>(window()); }
  static std::vector<models::Peer> peers(std::initializer_list<const char*> ids) {
    std::vector<models::Peer> out;
    for (const char* id : ids) out.push_back(models::Peer::fromJson(nlohmann::ordered_json{{"id", id}}));
    return out;
  }
  // The order is that of selection, not that of the list, as the shift range test relies on.
  std::vector<std::string> selected(const PeerTabModel& model) {
    std::vector<std::string> ids;
    for (const auto& p : model.selectedPeers()) ids.push_back(p.id.toStdString());
    return ids;
  }
};

TEST_F(PeerTabModelTest, StoredTabOptions) {
  struct Case {
    const char* visible;
    const char* order;
    const char* index;
    std::vector<int> shown;
    int current;
  };
  // A visibility list of the wrong length shows every tab, while in a full one an entry that is
  // not a boolean, such as 7, counts as shown. An order with a repeat, a missing tab or a text
  // entry falls back to 0 to 4. An index that is out of range or not a number gives 0. With order
  // [1,2,0,3,4] and tab 2 hidden, a stored index of 2 moves to 1, the first tab shown; with all
  // hidden, 3 is kept.
  const Case cases[] = {
      {"", "", "", {0, 1, 2, 3, 4}, 0},
      {"[true,false,true,true]", "", "1", {0, 1, 2, 3, 4}, 1},
      {"[true,false,7,true,false]", "", "", {0, 2, 3}, 0},
      {"not json", "", "4", {0, 1, 2, 3, 4}, 4},
      {"{}", "", "", {0, 1, 2, 3, 4}, 0},
      {"", "[0,1,2,3,3]", "", {0, 1, 2, 3, 4}, 0},
      {"", "[0,1,2,3]", "", {0, 1, 2, 3, 4}, 0},
      {"", "[\"0\",1,2,3,4]", "", {0, 1, 2, 3, 4}, 0},
      {"", "[4,3,2,1,0]", "", {4, 3, 2, 1, 0}, 0},
      {"", "", "7", {0, 1, 2, 3, 4}, 0},
      {"", "", "-1", {0, 1, 2, 3, 4}, 0},
      {"", "", "x", {0, 1, 2, 3, 4}, 0},
      {"[true,true,false,true,true]", "[1,2,0,3,4]", "2", {1, 0, 3, 4}, 1},
      {"[false,false,false,false,false]", "", "3", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.visible) + " | " + c.order + " | " + c.index);
    UiLog log;
    setUiOption("peer-tab-visible", c.visible);
    setUiOption("peer-tab-order", c.order);
    setUiOption("peer-tab-index", c.index);
    auto model = fresh();
    EXPECT_EQ(model->visibleEnabledOrderedIndexs(), c.shown);
    EXPECT_EQ(model->currentTab(), c.current);
    if (std::string(c.visible) == "not json" || std::string(c.visible) == "{}") {
      EXPECT_TRUE(log.contains("failed to get peer tab visible list:"));
    }
  }
}

TEST_F(PeerTabModelTest, DisabledTabsByConfiguration) {
  control::script("is_disable_account", Answer{true});
  // A disabled account takes away tabs 3 and 4 and leaves the other three.
  auto model = fresh();
  EXPECT_EQ(model->visibleEnabledOrderedIndexs(), (std::vector<int>{0, 1, 2}));
  control::script("is_disable_account", Answer{false});
  control::script("main_get_local_option", Answer{"Y"});  // disable-discovery-panel
  // Tab 2 is the one removed by the option above, so a stored index of 2 must fall back to the
  // first shown tab.
  setUiOption("peer-tab-index", "2");
  auto noDiscovery = fresh();
  EXPECT_EQ(noDiscovery->visibleEnabledOrderedIndexs(), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(noDiscovery->currentTab(), 0);
}

TEST_F(PeerTabModelTest, ReorderStoresTheWholeSequence) {
  auto model = fresh();
  // The second argument is a gap, not a final position. Tab 0 dropped into gap 3 lands between 2
  // and 3, which gives [1,2,0,3,4].
  model->reorder(0, 3);
  EXPECT_TRUE(test_support::pumpUntil([&] { return uiOption("peer-tab-order") == "[1,2,0,3,4]"; }))
      << uiOption("peer-tab-order");

  setUiOption("peer-tab-order", "");
  auto hidden = fresh();
  hidden->setTabVisible(1, false);
  // Positions count shown tabs only. With tab 1 hidden the row is 0, 2, 3, 4, so position 3 is tab
  // 4. The stored order still holds the hidden tab, which keeps its place after 0.
  hidden->reorder(3, 0);
  EXPECT_TRUE(test_support::pumpUntil([&] { return uiOption("peer-tab-order") == "[4,0,1,2,3]"; }))
      << uiOption("peer-tab-order");
  EXPECT_EQ(uiOption("peer-tab-visible"), "[true,false,true,true,true]");
  int notified = 0;
  auto s = hidden->listen([&] { ++notified; });
  // A gap beyond the row is ignored without telling listeners.
  hidden->reorder(0, 9);
  EXPECT_EQ(notified, 0);
}

TEST_F(PeerTabModelTest, HidingTheCurrentTabPicksTheFirstShownInDisplayOrder) {
  setUiOption("peer-tab-order", "[3,1,0,2,4]");
  setUiOption("peer-tab-index", "0");
  auto model = fresh();
  model->setTabVisible(0, false);
  // With 0 hidden the row is 3, 1, 2, 4. The first in display order wins, not the lowest number,
  // which would be 1.
  EXPECT_EQ(model->currentTab(), 3);
  for (int tab : {1, 2, 3, 4}) model->setTabVisible(tab, false);
  EXPECT_TRUE(model->visibleEnabledOrderedIndexs().empty());
  model->setTabVisible(2, true);
  // Showing a tab when none was shown also makes it the current one.
  EXPECT_EQ(model->currentTab(), 2);
}

TEST_F(PeerTabModelTest, SelectionWithShiftRanges) {
  auto model = fresh();
  model->setCurrentTabCachedPeers(peers({"a", "b", "c", "d", "e", "f"}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return model->cachedPeers().size() == 6; }));
  auto all = peers({"a", "b", "c", "d", "e", "f"});
  model->select(all[2]);
  EXPECT_TRUE(selected(*model).empty());  // outside multi-selection
  model->setMultiSelectionMode(true);
  model->select(all[2]);
  model->setShiftDown(true);
  // The anchor is "c" from the plain click, so the range runs from c to f.
  model->select(all[5]);
  EXPECT_EQ(selected(*model), (std::vector<std::string>{"c", "d", "e", "f"}));
  // The anchor has moved to "f". The range a to f adds only "a" and "b", at the end, because the
  // others are selected already.
  model->select(all[0]);  // unselected: a..f become selected
  EXPECT_EQ(selected(*model), (std::vector<std::string>{"c", "d", "e", "f", "a", "b"}));
  // Whether a range selects or deselects depends on the clicked peer. "d" is selected, so a to d
  // are removed and e and f remain.
  model->select(all[3]);  // selected: the range a..d loses its selection
  EXPECT_EQ(selected(*model), (std::vector<std::string>{"e", "f"}));
  // Leaving the mode drops both the selection and the anchor, but not the held shift.
  model->setMultiSelectionMode(false);
  EXPECT_TRUE(selected(*model).empty());
  EXPECT_EQ(model->lastSelectedId(), "");
  model->setMultiSelectionMode(true);
  model->select(all[4]);  // shift held but no anchor: a plain toggle
  EXPECT_EQ(selected(*model), (std::vector<std::string>{"e"}));
  model->selectAll();
  EXPECT_EQ(selected(*model).size(), 6u);
}

TEST_F(PeerTabModelTest, CachedPeersLandLaterAndNotifyOnEmptinessOnly) {
  auto model = fresh();
  int notified = 0;
  auto s = model->listen([&] { ++notified; });
  model->setCurrentTabCachedPeers(peers({"a"}));
  // The setter returns before the list is in place, so code that reads it straight away still sees
  // the old one.
  EXPECT_TRUE(model->cachedPeers().empty());
  EXPECT_TRUE(test_support::pumpUntil([&] { return model->cachedPeers().size() == 1; }));
  model->setCurrentTabCachedPeers(peers({"b", "c"}));
  EXPECT_TRUE(test_support::pumpUntil([&] { return model->cachedPeers().size() == 2; }));
  // Going from no peers to one notifies; going from one to two does not.
  EXPECT_EQ(notified, 1);
  model->setShiftDown(true);  // not multi-selecting: silent
  EXPECT_EQ(notified, 1);
}

}  // namespace
