/*
 * Drives the whole peer tab page with mouse events and button clicks, then checks three sides of
 * each action: the widgets, the model and the calls the scripted core received. Most actions
 * finish through the event loop, so a test clicks, pumps until the effect shows and only then
 * compares. Menu rows and toolbar buttons are looked up by text or object name at the moment they
 * are needed. Core answers that must hold while the page is being built are scripted in derived
 * fixtures, not in the test body.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>

#include "common/custom_alert_dialog.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_tab_page.h"
#include "common/widgets/peer_tab_switch_bar.h"
#include "common/widgets/peers_view.h"
#include "models/platform_model.h"
#include "peers_fixture.h"
#include "support/screenshot.h"

using namespace peers_test;

namespace {

// Sends the events straight to the widget, so it works without a shown window. With release false
// only the press is sent, which is what the right-click tests use.
void mouse(QWidget* widget, QPoint at, Qt::MouseButton button, bool release = true) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, {});
  QApplication::sendEvent(widget, &press);
  if (!release) return;
  QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, {});
  QApplication::sendEvent(widget, &up);
}

// Needs the exact text and looks through labels before buttons. It returns null when nothing
// matches, so it can serve as a condition to pump on.
QWidget* findText(QWidget* root, const QString& text) {
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  for (auto* button : root->findChildren<QAbstractButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// A choice of a set: a radio mark before its text (the menus of this fixture are not shown, so the order
// in the row tells).
void expectRadioBeforeText(QWidget* item) {
  auto* mark = qobject_cast<QRadioButton*>(itemCheck(item));
  ASSERT_TRUE(mark) << itemText(item).toStdString();
  auto* label = item->findChild<QLabel*>();
  ASSERT_TRUE(label);
  QLayout* row = label->parentWidget()->layout();
  // Positions in a layout can be compared only when both widgets sit in the same row.
  // QLayout::indexOf gives -1 for a widget it does not hold, which would let the next check pass
  // wrongly.
  ASSERT_EQ(mark->parentWidget(), label->parentWidget());
  EXPECT_LT(row->indexOf(mark), row->indexOf(label)) << itemText(item).toStdString();
}

// Puts a PeerTabPage in the window as its home and adds the click sequences that several tests
// share.
class PeerTabPageTest : public PeersTest {
 protected:
  QWidget* home() override {
    auto* page = new PeerTabPage(window());
    page_ = page;
    return page;
  }
  PeerTabPage& page() { return *page_; }
  PeerTabSwitchBar* bar() { return page().findChild<PeerTabSwitchBar*>("switchBar"); }
  // Null when the page has no such button, which is how the tests check that an action is not
  // offered.
  QToolButton* button(const char* name) { return page().findChild<QToolButton*>(name); }
  // Gives queued updates 40 ms to land. It waits for no particular condition, so anything that can
  // be named is better pumped for.
  void settle() { test_support::pumpFor(40ms); }
  // Selects every shown peer of the current tab.
  void selectAllShown(size_t count) {
    // Waits for exactly this many cached peers, because selecting earlier would miss those still
    // on their way. Pass the number the tab will show.
    ASSERT_TRUE(test_support::pumpUntil([&] { return ffi().peerTabModel->cachedPeers().size() == count; }));
    settle();
    ASSERT_TRUE(button("selectButton"));
    // The first click enters multi-selection, and the "selectAll" button is looked for only after
    // the page has settled in that mode.
    button("selectButton")->click();
    settle();
    ASSERT_TRUE(button("selectAll"));
    button("selectAll")->click();
    settle();
  }
  void confirmDelete() {
    ASSERT_TRUE(button("deleteSelected"));
    button("deleteSelected")->click();
    QWidget* ok = nullptr;
    // The dialog opens later, so the condition itself stores the button it finds for the click
    // below.
    ASSERT_TRUE(test_support::pumpUntil([&] { return (ok = findText(window().rootWidget(), "OK")) != nullptr; }));
    static_cast<QAbstractButton*>(ok)->click();
  }
  // Returns the wanted operations in the order they were made, each followed by its arguments as
  // JSON if it has some, such as main_remove_peer ["1"] or plain main_get_fav. Operations not
  // listed are skipped, so unrelated calls do not disturb a comparison.
  std::vector<std::string> calls(std::initializer_list<const char*> wanted) {
    std::vector<std::string> out;
    const auto all = control::calls();
    // The minimum keeps the start inside the list if fewer calls are recorded than mark_ says.
    for (const auto& call : std::vector(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, all.size())), all.end())) {
      for (const char* name : wanted) {
        if (call.operation == name) out.push_back(call.operation + (call.args.empty() ? "" : " " + call.values().dump()));
      }
    }
    return out;
  }
  PeerTabPage* page_ = nullptr;
  size_t mark_ = 0;  // calls() counts from here
};

// The answer must be in place before the page reads its options, which is too early for a test
// body.
class StoredOrderTest : public PeerTabPageTest {
  // One answer for every UI option: the order is taken, the other options fall back.
  void scriptBeforeStart() override { control::script("get_local_ui_option", Answer{"[4,3,2,1,0]"}); }
};

TEST_F(StoredOrderTest, TheTabsStandInTheStoredOrder) {
  settle();
  ASSERT_TRUE(bar());
  EXPECT_EQ(bar()->tabs(), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(PeerTabPageTest, ATapStoresTheTabAfterPickingIt) {
  settle();
  ASSERT_TRUE(bar());
  // tabRect() takes a place in the row. In the default order, place 2 is also tab 2.
  mouse(bar(), bar()->tabRect(2).center(), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_local_ui_option").empty(); }));
  EXPECT_EQ(ffi().peerTabModel->currentTab(), 2);
  // The index is stored as text, not as a number.
  EXPECT_EQ(argsOf("set_local_ui_option").back(), nlohmann::json::array({"peer-tab-index", "2"}));
  EXPECT_TRUE(dynamic_cast<DiscoveredPeersView*>(page().content()));
  // Opening the discovered tab starts one search, not one for each update of the page.
  EXPECT_EQ(argsOf("main_discover").size(), 1u);
}

TEST_F(PeerTabPageTest, DraggingATabReportsTheGapItIsDroppedInto) {
  settle();
  ASSERT_TRUE(bar());
  // Three tab widths is the border between the third and fourth tab, so the drop goes into gap 3
  // and tab 0 ends up behind tab 2.
  const QPoint from = bar()->tabRect(0).center(), to(3 * PeerTabSwitchBar::kTabWidth, from.y());
  QMouseEvent press(QEvent::MouseButtonPress, from, bar()->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(bar(), &press);
  // A move has no button of its own; the held left button is passed in the state, which marks it
  // as a drag.
  QMouseEvent move(QEvent::MouseMove, to, bar()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(bar(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, bar()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(bar(), &release);
  settle();
  EXPECT_EQ(bar()->tabs(), (std::vector<int>{1, 2, 0, 3, 4}));
  EXPECT_EQ(models::platformFFI(window()).ffiBind().getLocalUiOption("peer-tab-order"), "[1,2,0,3,4]");
  EXPECT_EQ(ffi().peerTabModel->currentTab(), 0) << "a drag picks no tab";
}

TEST_F(PeerTabPageTest, TheRightClickMenuShowsEveryEnabledTab) {
  settle();
  mouse(bar(), QPoint(5, 5), Qt::RightButton, false);
  ASSERT_TRUE(test_support::pumpUntil([&] { return openMenuItems(window()).size() == 5; }));
  auto items = openMenuItems(window());
  std::vector<QString> texts;
  for (auto* item : items) texts.push_back(itemText(item));
  EXPECT_EQ(texts, (std::vector<QString>{"Recent sessions", "Favorites", "Discovered", "Address book", "Accessible devices"}));
  for (auto* item : items) EXPECT_TRUE(itemCheck(item)->isChecked() && itemCheck(item)->isEnabled());
  // Row 1 is "Favorites", so tab 1 disappears from the bar and from visibleTabs().
  clickItem(items[1]);
  settle();
  EXPECT_FALSE(ffi().peerTabModel->visibleTabs()[1]);
  EXPECT_EQ(bar()->tabs(), (std::vector<int>{0, 2, 3, 4}));
  ASSERT_EQ(openMenuItems(window()).size(), 5u) << "toggling a tab leaves the menu open";
  // The rows are fetched anew after each click instead of reusing items, so the check reads the
  // menu as it is now.
  EXPECT_FALSE(itemCheck(openMenuItems(window())[1])->isChecked());
  clickItem(openMenuItems(window())[1]);
  settle();
  EXPECT_TRUE(ffi().peerTabModel->visibleTabs()[1]);
  EXPECT_TRUE(itemCheck(openMenuItems(window())[1])->isChecked());
  openMenu(window())->close();
}

TEST_F(PeerTabPageTest, TheViewMenuStoresTheChosenLookAndCloses) {
  settle();
  ASSERT_TRUE(button("viewDropdown"));
  button("viewDropdown")->click();
  // Four rows are the title and the three looks.
  ASSERT_TRUE(test_support::pumpUntil([&] { return openMenuItems(window()).size() == 4; }));
  auto items = openMenuItems(window());
  std::vector<QString> texts;
  for (auto* item : items) texts.push_back(itemText(item));
  EXPECT_EQ(texts, (std::vector<QString>{"Change view", "Big tiles", "Small tiles", "List"}));
  EXPECT_FALSE(itemCheck(items[0])) << "the title is a plain row";
  // The numeric value of a look is also its place in the menu, with the title before it: look 0 is
  // row 1.
  const int current = static_cast<int>(peer_card::peerCardUiType(window()).get());
  for (int look = 0; look < 3; ++look) {
    expectRadioBeforeText(items[look + 1]);
    EXPECT_EQ(itemCheck(items[look + 1])->isChecked(), look == current);
  }
  // Row 3 is the look with value 2, which is the text expected in the store.
  clickItem(items[3]);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_local_ui_option").empty(); }));
  EXPECT_EQ(peer_card::peerCardUiType(window()).get(), PeerUiType::list);
  EXPECT_EQ(argsOf("set_local_ui_option").back(), nlohmann::json::array({"peer-card-ui-type", "2"}));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !openMenu(window()); })) << "picking a look closes the menu";
}

TEST_F(PeerTabPageTest, TheSortMenuStoresTheChosenKeyAndStaysOpen) {
  // The recent tab has no sort button, so the test moves to the favourites first.
  engine::spawn(page().handleTabSelection(1));
  settle();
  ASSERT_TRUE(button("sortDropdown"));
  button("sortDropdown")->click();
  const auto& keys = peers_view::peerSortTypes();
  ASSERT_TRUE(test_support::pumpUntil([&] { return openMenuItems(window()).size() == keys.size() + 1; }));
  auto items = openMenuItems(window());
  EXPECT_EQ(itemText(items[0]), "Sort by");
  const QString before = peers_view::peerSort(window()).get();
  size_t other = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(itemText(items[i + 1]), keys[i]);
    expectRadioBeforeText(items[i + 1]);
    EXPECT_EQ(itemCheck(items[i + 1])->isChecked(), keys[i] == before);
    // Zero doubles as "none yet", so a later key replaces index 0. If keys 0 and 2 are free and
    // key 1 is the current one, other ends at 2. It never points at the current key as long as
    // there is another one.
    if (keys[i] != before && !other) other = i;
  }
  clickItem(items[other + 1]);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_local_ui_option").empty(); }));
  EXPECT_EQ(peers_view::peerSort(window()).get(), keys[other]);
  EXPECT_EQ(argsOf("set_local_ui_option").back(), nlohmann::json::array({"peer-sorting", keys[other].toStdString()}));
  settle();
  items = openMenuItems(window());
  ASSERT_EQ(items.size(), keys.size() + 1) << "choosing a key leaves the menu open";
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(itemCheck(items[i + 1])->isChecked(), i == other);
  // Clicking the chosen row again must not clear it, as a check box would.
  clickItem(items[other + 1]);
  settle();
  EXPECT_TRUE(itemCheck(openMenuItems(window())[other + 1])->isChecked()) << "the chosen key stays chosen";
  openMenu(window())->close();
}

// One answer covers every option, so visibility, look and current tab are all locked at once.
class FixedOptionsTest : public PeerTabPageTest {
  void scriptBeforeStart() override { control::script("main_is_option_fixed", Answer{true}); }
};

TEST_F(FixedOptionsTest, FixedVisibilityDisablesTheMenuAndAFixedIndexTheTaps) {
  settle();
  mouse(bar(), QPoint(5, 5), Qt::RightButton, false);
  ASSERT_TRUE(test_support::pumpUntil([&] { return openMenuItems(window()).size() == 5; }));
  for (auto* item : openMenuItems(window())) EXPECT_FALSE(itemCheck(item)->isEnabled());
  // A locked row neither hides its tab nor keeps the menu open, unlike a row that can be toggled.
  clickItem(openMenuItems(window())[1]);
  settle();
  EXPECT_TRUE(ffi().peerTabModel->visibleTabs()[1]) << "a locked tab stays shown";
  EXPECT_FALSE(openMenu(window())) << "a click on a locked row closes the menu";
  button("viewDropdown")->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return openMenuItems(window()).size() == 4; }));
  for (auto* item : openMenuItems(window())) {
    // The title row has no mark, so it is passed over here.
    if (auto* check = itemCheck(item)) {
      EXPECT_FALSE(check->isEnabled()) << "a fixed look is not offered";
    }
  }
  openMenu(window())->close();
  mouse(bar(), bar()->tabRect(1).center(), Qt::LeftButton);
  settle();
  // The tap fell on the second tab, yet the first stays current because its index is fixed.
  EXPECT_EQ(ffi().peerTabModel->currentTab(), 0);
}

// Runs the delete action on tabs 0, 1 and 2 in turn, since each sends different calls: one removal
// per recent peer, a rewritten list for favourites and a removal for discovered peers.
TEST_F(PeerTabPageTest, DeletingOnTheThreeCoreTabsSendsTheCallsInOrder) {
  control::setPeers({.recent = {peerJson("1"), peerJson("2")},
                     .favorites = {"7", "1", "8"},
                     .discovered = {peerJson("5")}});
  // Setting the peers only changes what the core will answer; the lists have to be loaded again to
  // show them.
  reloadCoreLists();
  selectAllShown(2);
  confirmDelete();
  ASSERT_TRUE(test_support::pumpUntil([&] { return findText(window().rootWidget(), "Successful"); }));
  // Each selected peer gets its own call, in list order. mark_ is still 0, so this covers
  // everything since the start.
  EXPECT_EQ(calls({"main_remove_peer"}), (std::vector<std::string>{R"(main_remove_peer ["1"])", R"(main_remove_peer ["2"])"}));
  EXPECT_FALSE(ffi().peerTabModel->multiSelection());
  // The recent list has to be empty before the next tab is used, or its late update could mix with
  // the following steps.
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi().recentPeersModel->peers().empty(); }));

  engine::spawn(page().handleTabSelection(1));
  selectAllShown(3);
  // Keep only "1" selected: two deselecting clicks through the model, as the cards do.
  auto shown = ffi().peerTabModel->cachedPeers();
  for (const auto& peer : shown) {
    if (peer.id != "1") ffi().peerTabModel->select(peer);
  }
  settle();
  // The favourites were already loaded once by now. Counting from here leaves only the calls that
  // the deletion makes.
  mark_ = control::calls().size();
  confirmDelete();
  ASSERT_TRUE(test_support::pumpUntil([&] { return control::storedFavorites().size() == 2; }));
  EXPECT_EQ(control::storedFavorites(), (std::vector<std::string>{"7", "8"}));
  // The reload is the last of the three calls, so waiting for it makes the comparison below
  // complete.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !calls({"main_load_fav_peers"}).empty(); }));
  // Favourites are deleted by reading the stored list, writing it back without the selected id and
  // loading it again: 7, 1, 8 becomes 7, 8.
  EXPECT_EQ(calls({"main_get_fav", "main_store_fav", "main_load_fav_peers"}),
            (std::vector<std::string>{"main_get_fav", R"(main_store_fav [["7","8"]])", "main_load_fav_peers"}));

  engine::spawn(page().handleTabSelection(2));
  selectAllShown(1);
  confirmDelete();
  ASSERT_TRUE(test_support::pumpUntil([&] { return !calls({"main_remove_discovered"}).empty(); }));
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi().lanPeersModel->peers().empty(); }));
  EXPECT_EQ(calls({"main_remove_discovered"}), (std::vector<std::string>{R"(main_remove_discovered ["5"])"}));
}

TEST_F(PeerTabPageTest, AddingToFavouritesKeepsOneEntryPerIdInOrder) {
  control::setPeers({.recent = {peerJson("1"), peerJson("2"), peerJson("3")}, .favorites = {"3", "9"}});
  reloadCoreLists();
  selectAllShown(3);
  ASSERT_TRUE(button("addToFavorites"));
  EXPECT_FALSE(button("sortDropdown")) << "the recent tab has no sort menu";
  button("addToFavorites")->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return control::storedFavorites().size() == 4; }));
  // The stored entries keep their places and new ones follow in list order. "3" is selected too
  // but already stored, so it is not added twice.
  EXPECT_EQ(control::storedFavorites(), (std::vector<std::string>{"3", "9", "1", "2"}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return findText(window().rootWidget(), "Successful"); }));
  EXPECT_FALSE(ffi().peerTabModel->multiSelection());
}

TEST_F(PeerTabPageTest, TheGroupTabOffersNoDelete) {
  ffi().userModel->userName.set("ada");  // the group tab lists its peers to a signed-in account
  // Goes straight into the group's own vector, which its list shows without a load from the core.
  ffi().groupModel->peers->push_back(models::Peer::fromJson(nlohmann::ordered_json{{"id", "g1"}}));
  engine::spawn(page().handleTabSelection(4));
  selectAllShown(1);
  EXPECT_TRUE(findText(&page(), "1 Selected"));
  // Peers of a group are neither deleted nor added to favourites from here, so both buttons are
  // absent, not just disabled.
  EXPECT_FALSE(button("deleteSelected"));
  EXPECT_FALSE(button("addToFavorites"));
  EXPECT_FALSE(button("selectAll")) << "every shown peer is selected";
}

}  // namespace

namespace {

// The multi-selection bar as a person sees it, also written to the screens folder.
class PeerPanelScreens : public PeerTabPageTest {};

// Has the window really shown, since both the visibility check and the saved picture depend on it.
TEST_F(PeerPanelScreens, MultiSelection) {
  control::setPeers({.recent = {peerJson("123456789", "studio-mac", "anna"), peerJson("987654321", "build-box", "ben"),
                                peerJson("555000111", "office-pc", "carla"), peerJson("246813579", "pixel-7")},
                     .online = {"123456789"}});
  reloadCoreLists();
  QWidget* root = page().window();
  root->resize(960, 540);
  root->show();
  selectAllShown(4);
  auto& model = *ffi().peerTabModel;
  // Selecting a selected peer takes it out again. That leaves three of four, so the "selectAll"
  // button is offered once more.
  model.select(model.cachedPeers()[3]);  // three of four stay selected
  settle();
  EXPECT_TRUE(findText(&page(), "3 Selected"));
  EXPECT_TRUE(button("deleteSelected") && button("addToFavorites") && button("selectAll") && button("closeSelection"));
  // Passes when the tab bar is gone as well as when it is only hidden, as the selection bar takes
  // its place either way.
  EXPECT_FALSE(page().findChild<PeerTabSwitchBar*>("switchBar") && page().findChild<PeerTabSwitchBar*>("switchBar")->isVisible());
  norvane_test::saveScreen(*root, "peer-panel-multiselect");
}

}  // namespace
