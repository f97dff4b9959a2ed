// The address-book pane against the local account server: its three states, the book chooser, the permission
// line, the chips and their order, the tag filter of the peers, and the tag-panel toggle of the peer panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/dialog_manager.h"
#include "common/widgets/address_book/address_book_pane.h"
#include "common/widgets/address_book/address_book_peers_view.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/address_book/book_chooser.h"
#include "common/widgets/address_book/tag_chips_view.h"
#include "common/widgets/address_book/tags_panel_flag.h"
#include "common/widgets/peer_tab_page.h"
#include "models/peer_tab_model.h"
#include "ab_ui_fixture.h"
#include "toolkit_fixture.h"

namespace {

using namespace ab_ui_test;
using book_chooser::Row;

// Drives real widgets on the fixture's page. A test seeds books_ on the local server, loads them
// into the app's model with pullBooks(), shows a pane, acts on it with mouse and keys, then reads
// back widgets, model values or requests. The order matters: a book has to be on the server before
// the pull that is meant to find it. Widgets are looked up by object name at the moment of use, so
// a null result is itself a finding: that part is not on screen.
class PaneTest : public AbUiTest {
 protected:
  // Adding the pane to the page's layout makes it a child of the page, so Qt deletes it and
  // callers need not keep the pointer. They reach its parts by name through root() instead.
  AddressBook* showPane() {
    auto pane = new AddressBook(window(), page());
    page()->layout()->addWidget(pane);
    pane->show();
    toolkit_test::settle();
    return pane;
  }
  // Searched anew on each call, because a change of book or sign-in state may replace the view and
  // leave a kept pointer dangling. The result can be null, so check it before the first use.
  TagChipsView* chips() { return visibleNamed<TagChipsView>(root(), "tagChips"); }
  // Serves as the sign that the pane shows its normal content: it is null while signed out, during
  // a network error and when the toggle has hidden it.
  QWidget* panel() { return visibleNamed<QWidget>(root(), "tagPanel"); }
  // The IDs of the peers the pane shows, in order.
  std::vector<std::string> shownIds() {
    // Taken from the peer tab model's cache, not from painted rows, so it tells what the tag
    // filter let through even when the tag panel is hidden. Comparing with a vector checks the
    // order as well as the members.
    std::vector<std::string> ids;
    for (const auto& peer : ffi().peerTabModel->cachedPeers()) ids.push_back(peer.id.toStdString());
    return ids;
  }
  // A failed ASSERT_TRUE leaves only this helper, not the calling test, and it requires the void
  // return type. An empty rectangle means the chip is not laid out yet, so the wait comes before
  // its centre is used.
  void tapChip(const std::string& name) {
    ASSERT_TRUE(waitFor([&] { return chips() && !chips()->chipRect(name).isEmpty(); })) << "no chip " << name;
    leftClick(chips()->viewport(), chips()->chipRect(name).center());
    toolkit_test::settle();
  }
  // Switches through the model instead of the chooser, so tests of other parts do not depend on
  // the chooser's popup.
  void useBook(const std::string& name) {
    run(ab().setCurrentName(name));
    toolkit_test::settle();
  }
};

TEST_F(PaneTest, BooksAreListedPersonalFirstAndApartThenByTheirLowerCase) {
  // The second field of Row marks a separator, which carries no text.
  const Row personal{"My address book"}, separator{"", true};
  struct Case {
    std::vector<std::string> names;
    QString search;
    std::vector<Row> rows;
  };
  // A separator appears only when the personal book and at least one other are both listed: a lone
  // personal book has none, nor do two shared ones. The search ignores case, so "ALP" finds
  // "Alpha", and "book" leaves just the personal one, again without a separator. The input puts
  // "beta" ahead of "Alpha", so rows left in input order would fail.
  const std::vector<Case> cases = {
      {{"beta", "Alpha", "My address book"}, "", {personal, separator, {"Alpha"}, {"beta"}}},
      {{"My address book"}, "", {personal}},
      {{"My address book", "one"}, "", {personal, separator, {"one"}}},
      {{"beta", "Alpha"}, "", {{"Alpha"}, {"beta"}}},
      {{"beta", "Alpha", "My address book"}, "ALP", {{"Alpha"}}},
      {{"beta", "Alpha", "My address book"}, "book", {personal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search.toStdString() + " in " + std::to_string(c.names.size()) + " books");
    EXPECT_EQ(book_chooser::rows(c.names, c.search), c.rows);
  }
}

TEST_F(PaneTest, TheChooserSearchesAndPicksTheCurrentBook) {
  books_->addBook(book("p1", "My address book", true));
  // "beta" is added before "Alpha" so that the sorted list differs from the order of adding. Only
  // "Alpha" holds a peer, which later proves that picking a book also loads its peers.
  books_->addBook(book("s1", "beta", false, 2));
  auto alpha = book("s2", "Alpha", false, 1);
  alpha.peers = {peer("222222222")};
  books_->addBook(alpha);
  pullBooks();
  showPane();
  auto chooser = visibleNamed<QToolButton>(root(), "bookChooser");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->text().toStdString(), tr("My address book"));
  leftClick(chooser, chooser->rect().center());
  toolkit_test::settle();
  auto list = visibleNamed<BookList>(root(), "bookList");
  ASSERT_NE(list, nullptr);
  // These positions are relied on below: index 1 is the separator and index 2 is "Alpha".
  EXPECT_EQ(list->shownRows(), (std::vector<Row>{{"My address book"}, {"", true}, {"Alpha"}, {"beta"}}));
  EXPECT_EQ(list->search()->placeholderText().toStdString(), tr("Search"));
  QListView* rows = list->list();
  // A row's name shows as a tooltip once the pointer has rested on it for half a second.
  const QPoint onAlpha = rows->visualRect(rows->model()->index(2, 0)).center();
  // The move is built by hand with no button held and sent straight to the viewport, so the hover
  // does not depend on where the real pointer is. Nothing may show after 300 ms; the next 400 ms
  // reach to 700 ms and so span the half-second mark.
  QMouseEvent move(QEvent::MouseMove, onAlpha, rows->viewport()->mapToGlobal(onAlpha), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(rows->viewport(), &move);
  elapse(std::chrono::milliseconds(300));
  EXPECT_FALSE(QToolTip::isVisible());
  EXPECT_TRUE(withinClock(std::chrono::milliseconds(400), [] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), "Alpha");
  QToolTip::hideText();
  // The separator cannot be picked.
  leftClick(rows->viewport(), rows->visualRect(rows->model()->index(1, 0)).center());
  // An open list is the proof here, since a successful pick closes it, as the click on "Alpha"
  // below shows.
  EXPECT_NE(visibleNamed<BookList>(root(), "bookList"), nullptr);

  typeInto(list->search(), "alp");
  // Asserted because the click that follows goes to row 0, which is "Alpha" only once the search
  // has narrowed the list.
  ASSERT_EQ(list->shownRows(), std::vector<Row>{{"Alpha"}});
  leftClick(rows->viewport(), rows->visualRect(rows->model()->index(0, 0)).center());
  EXPECT_TRUE(waitFor([&] { return visibleNamed<BookList>(root(), "bookList") == nullptr; }));
  // The current name is already changed when the list has closed, so it is compared directly. The
  // stored option and the peers may follow later, so they are waited for.
  EXPECT_EQ(ab().currentAbName.get(), "Alpha");
  EXPECT_TRUE(waitFor([&] { return core().getLocalUiOption("current-ab-name") == "Alpha"; }));
  EXPECT_TRUE(waitFor([&] { return shownIds() == std::vector<std::string>{"222222222"}; }));
  EXPECT_EQ(chooser->text(), "Alpha");

  // Enter in the search field picks the first match.
  leftClick(chooser, chooser->rect().center());
  toolkit_test::settle();
  list = visibleNamed<BookList>(root(), "bookList");
  ASSERT_NE(list, nullptr);
  // "E" matches "My address book" and "beta" but not "Alpha". The personal book stands first among
  // the matches, so Enter has to choose it.
  typeInto(list->search(), "E");
  pressKey(list->search(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return ab().currentAbName.get() == "My address book"; })) << ab().currentAbName.get();
  EXPECT_EQ(visibleNamed<BookList>(root(), "bookList"), nullptr);
}

TEST_F(PaneTest, ThePermissionLineTellsTheRuleAndOwnerOfASharedBook) {
  books_->addBook(book("p1", "My address book", true));
  struct Case {
    const char* name;
    int rule;
    const char* owner;
    std::optional<std::string> ruleTip;
  };
  // Rules 1, 2 and 3 have a text each. 7 is none of them, so its rule icon is missing altogether
  // while the owner icon stays. An empty owner still gets an owner icon, whose tooltip ends after
  // the colon and space.
  const std::vector<Case> cases = {
      {"read", 1, "bob", tr("Read-only")},
      {"write", 2, "bob", tr("Read/Write")},
      {"full", 3, "carol", tr("Full Control")},
      {"odd", 7, "bob", std::nullopt},
      {"ownerless", 1, "", tr("Read-only")},
  };
  for (const Case& c : cases) {
    // The ID is built from the name, so the five shared books stay distinct on the server.
    auto shared = book(std::string("g-") + c.name, c.name, false, c.rule);
    shared.owner = c.owner;
    books_->addBook(shared);
  }
  pullBooks();
  showPane();
  // An empty optional means there is no such icon, which is kept apart from an icon whose tooltip
  // is empty.
  auto tip = [&](const char* name) -> std::optional<std::string> {
    auto icon = visibleNamed<QLabel>(root(), name);
    return icon ? std::optional(icon->toolTip().toStdString()) : std::nullopt;
  };
  // Checked before the loop, while the personal book is still the current one. Inside the loop the
  // roles swap: rule and owner may show, the personal icon may not.
  EXPECT_EQ(tip("permissionPersonal"), tr("Personal"));
  EXPECT_EQ(tip("permissionOwner"), std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useBook(c.name);
    EXPECT_EQ(tip("permissionRule"), c.ruleTip);
    EXPECT_EQ(tip("permissionOwner"), tr("Owner") + ": " + c.owner);
    EXPECT_EQ(tip("permissionPersonal"), std::nullopt);
  }
}

TEST_F(PaneTest, LegacyModeHasNoChooserAndNoPermissionLine) {
  books_->setLegacyMode(true);
  pullBooks();
  ASSERT_TRUE(ab().legacyAbMode.get());
  showPane();
  // Checked ahead of the absences below, because a pane that showed nothing at all would have no
  // chooser and no icons either.
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(visibleNamed<QToolButton>(root(), "bookChooser"), nullptr);
  for (const char* icon : {"permissionPersonal", "permissionRule", "permissionOwner"}) {
    EXPECT_EQ(visibleNamed<QLabel>(root(), icon), nullptr) << icon;
  }
}

TEST_F(PaneTest, ChipsFollowTheStoredOrderOrTheSortedOneWithUntaggedFirst) {
  auto personal = book("p1", "My address book", true);
  // The stored order b, C, a is not sorted, so stored and sorted order cannot be mistaken for one
  // another.
  personal.tags = {tag("b", 0xFF112233), tag("C", 0xFF445566), tag("a", 0xFF778899)};
  books_->addBook(personal);
  pullBooks();
  showPane();
  ASSERT_NE(chips(), nullptr);
  EXPECT_EQ(chips()->tags(), (std::vector<std::string>{"Untagged", "b", "C", "a"}));
  for (const std::string& name : chips()->tags()) {
    // Even a short name is drawn whole: its room fits the text as the painter measures it.
    const auto look = address_book_tag::chipLook(window(), name, false);
    // The chip's width less 12 pixels, and 12 more when it has a dot, is left for the text: a chip
    // 60 wide with a dot leaves 36. elidedText returns its input unchanged only if it fits, so
    // equality means no ellipsis.
    const int room = chips()->chipRect(name).width() - 12 - (look.dot ? 12 : 0);
    EXPECT_EQ(chips()->fontMetrics().elidedText(look.text, Qt::ElideRight, room), look.text) << name;
  }
  // Capitals sort ahead of small letters here: C has code 67, a has 97 and b has 98. "Untagged"
  // takes no part in the sort and stays in front.
  ab().sortTagsFlag.set(true);
  EXPECT_TRUE(waitFor([&] { return chips()->tags() == std::vector<std::string>{"Untagged", "C", "a", "b"}; }));
}

TEST_F(PaneTest, OnlyAWritableBooksChipsOfferTheirMenu) {
  auto personal = book("p1", "My address book", true);
  personal.tags = {tag("work", 0xFF00AA00)};
  books_->addBook(personal);
  auto readOnly = book("s1", "shared", false, 1);
  readOnly.tags = {tag("team", 0xFF0000AA)};
  books_->addBook(readOnly);
  pullBooks();
  showPane();
  struct Case {
    const char* book;
    const char* chip;
    bool menu;
  };
  // The menu needs both a writable book and a real tag. "team" fails on the first, since its book
  // has rule 1, and "Untagged" fails on the second even in the personal book.
  for (const Case& c : {Case{"My address book", "work", true}, Case{"My address book", "Untagged", false},
                        Case{"shared", "team", false}, Case{"shared", "Untagged", false}}) {
    SCOPED_TRACE(std::string(c.book) + " / " + c.chip);
    useBook(c.book);
    // After a switch the other book's chips take a moment to appear, and a click at the centre of
    // an empty rectangle would miss.
    ASSERT_TRUE(waitFor([&] { return !chips()->chipRect(c.chip).isEmpty(); }));
    rightClick(chips()->viewport(), chips()->chipRect(c.chip).center());
    toolkit_test::settle();
    const QStringList expected = c.menu ? QStringList{"Rename", "Change Color", "Delete"} : QStringList{};
    EXPECT_EQ(menuTexts(), expected);
    // A menu left open would be read as the next case's menu. Where none was offered the list is
    // empty, so front() may only be called after the check.
    if (auto open = peers_test::openMenuItems(window()); !open.empty()) material_mod_popup_menu::closeMenuOf(open.front());
    toolkit_test::settle();
  }
}

TEST_F(PaneTest, TheSelectedTagsFilterThePeersByUnionOrIntersection) {
  auto personal = book("p1", "My address book", true);
  personal.tags = {tag("A", 0xFF00AA00), tag("B", 0xFF0000AA)};
  // The four peers cover the combinations of the two tags: A alone, B alone, none, and both. That
  // way the filters below each give a different set of IDs.
  personal.peers = {peer("111111111", {"A"}), peer("222222222", {"B"}), peer("333333333"), peer("444444444", {"A", "B"})};
  books_->addBook(personal);
  pullBooks();
  showPane();
  auto expectShown = [&](std::vector<std::string> ids) {
    EXPECT_TRUE(waitFor([&] { return shownIds() == ids; })) << "shown: " << testing::PrintToString(shownIds());
  };
  expectShown({"111111111", "222222222", "333333333", "444444444"});
  tapChip("Untagged");
  expectShown({"333333333"});
  tapChip("A");
  expectShown({"111111111", "333333333", "444444444"});
  // A second tap takes a chip out of the selection. It goes from Untagged and A to A alone, and
  // the tap on B then makes it A and B.
  tapChip("Untagged");
  tapChip("B");
  EXPECT_EQ(ab().selectedTags(), (std::vector<std::string>{"A", "B"}));
  expectShown({"111111111", "222222222", "444444444"});
  // Only the rule changes, not the selection, so the view has to filter again on the flag alone:
  // of the three peers with A or B, just the one holding both remains.
  ab().filterByIntersectionFlag.set(true);
  expectShown({"444444444"});
  // With nothing selected all peers return although the intersection rule is still on: an empty
  // selection means no filter, not a filter that nothing passes.
  tapChip("A");
  tapChip("B");
  expectShown({"111111111", "222222222", "333333333", "444444444"});
}

TEST_F(PaneTest, TheTagFilterTable) {
  using Tags = std::vector<std::string>;
  struct Case {
    Tags selected;
    QStringList peer;
    bool unionRule, intersection;
  };
  // "Untagged" is no tag a peer can hold; it matches peers without tags and is otherwise set
  // aside. With Untagged and A selected, a peer tagged A therefore passes under intersection too.
  // Names are compared with their case, so "a" misses "A", and a selected name that the peer lacks
  // hides it, even when the peer has no tags.
  const std::vector<Case> cases = {
      {{}, {"A"}, true, true},
      {{"Untagged"}, {}, true, true},
      {{"Untagged"}, {"A"}, false, false},
      {{"Untagged", "A"}, {}, true, true},
      {{"Untagged", "A"}, {"A"}, true, true},
      {{"Untagged", "A"}, {"B"}, false, false},
      {{"A", "B"}, {"A"}, true, false},
      {{"A", "B"}, {"B", "A"}, true, true},
      {{"A", "B"}, {"C"}, false, false},
      {{"a"}, {"A"}, false, false},
      {{"unknown"}, {"A"}, false, false},
      {{"unknown"}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected) + " / " + c.peer.join(",").toStdString());
    // The last argument chooses the rule: false for union, true for intersection.
    EXPECT_EQ(AddressBookPeersView::_hitTag(c.selected, c.peer, false), c.unionRule);
    EXPECT_EQ(AddressBookPeersView::_hitTag(c.selected, c.peer, true), c.intersection);
  }
}

TEST_F(PaneTest, ShowsLoginWhileSignedOutAndTheNetworkErrorWhileUnreachable) {
  books_->addBook(book("p1", "My address book", true));
  pullBooks();
  showPane();
  EXPECT_NE(panel(), nullptr);
  // An empty user name is what the pane takes as signed out, so no logout request is needed to
  // reach this state.
  user().userName.set("");
  toolkit_test::settle();
  auto login = visibleNamed<QPushButton>(root(), "loginPromptButton");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->text().toStdString(), tr("Login"));
  EXPECT_EQ(panel(), nullptr);
  // The prompt in the pane and the button in the dialog have different object names, so finding
  // "loginButton" proves that the dialog opened.
  toolkit_test::click(login);
  EXPECT_TRUE(waitFor([&] { return visibleNamed<QPushButton>(root(), "loginButton") != nullptr; })) << "the login dialog";
  ffi().dialogManager().dismissAll();
  toolkit_test::settle();

  user().userName.set("ada");
  // Set with a user name in place, so what replaces the panel is the error and not the login
  // prompt. Both the general tip and the raw error text must appear.
  user().networkError.set("connection refused");
  toolkit_test::settle();
  EXPECT_NE(toolkit_test::findByText<QLabel>(root(), QString::fromStdString(tr("network_error_tip"))), nullptr);
  EXPECT_NE(toolkit_test::findByText<QLabel>(root(), "connection refused"), nullptr);
  EXPECT_EQ(panel(), nullptr);
  toolkit_test::click(toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr("Retry"))));
  awaitRequest("/api/currentUser");
  // The test clears the error itself, so the panel's return does not hang on the outcome of the
  // retry.
  user().networkError.set("");
  toolkit_test::settle();
  EXPECT_NE(panel(), nullptr);
}

TEST_F(PaneTest, BannersShowTheErrorsUntilClosedAndAnEmptyBookKeepsItsTagPanel) {
  books_->addBook(book("p1", "My address book", true));
  pullBooks();
  showPane();
  EXPECT_TRUE(waitFor([&] {
    auto view = root()->findChild<AddressBookPeersView*>();
    return view && view->emptyTip().toStdString() == tr("empty_address_book_tip");
  }));
  EXPECT_NE(panel(), nullptr);
  auto banner = [&](const QString& text) { return toolkit_test::findByText<QLabel>(root(), text); };
  // The two errors live in different places: the push error belongs to the current book, the list
  // error to the address-book model as a whole.
  ab().current().pushErrorText.set("push failed");
  ab().listPullError.set("list failed");
  toolkit_test::settle();
  ASSERT_NE(banner("list failed"), nullptr);
  ASSERT_NE(banner("push failed"), nullptr);
  for (const QString& text : {QString("list failed"), QString("push failed")}) {
    // The label's parent is the banner's row, and the tool button in that row closes it. The
    // second round can only find its label if closing the first banner left the other one up.
    QWidget* row = banner(text)->parentWidget();
    toolkit_test::click(row->findChild<QToolButton*>());
    toolkit_test::settle();
    EXPECT_EQ(banner(text), nullptr) << text.toStdString();
  }
  // Closing must empty the stored texts too; a banner that was merely hidden would leave them set.
  EXPECT_EQ(ab().listPullError.get(), "");
  EXPECT_EQ(ab().current().pushErrorText.get(), "");
}

TEST_F(PaneTest, TheToggleStoresTheOptionAndHidesThePanelWithTheFilterKept) {
  auto personal = book("p1", "My address book", true);
  personal.tags = {tag("A", 0xFF00AA00)};
  personal.peers = {peer("111111111", {"A"}), peer("222222222")};
  books_->addBook(personal);
  pullBooks();
  // Selected before the page exists, so the filter has to apply from the first showing. Peer
  // 222222222 has no tag and must stay out throughout.
  ab().selectedTags() = {"A"};
  auto tabs = new PeerTabPage(window(), page());
  page()->layout()->addWidget(tabs);
  tabs->show();
  run(tabs->handleTabSelection(3));
  toolkit_test::settle();
  auto toggle = [&] { return visibleNamed<QToolButton>(root(), "toggleTags"); };
  ASSERT_NE(toggle(), nullptr);
  EXPECT_EQ(toggle()->toolTip().toStdString(), tr("Toggle Tags"));
  EXPECT_TRUE(toggle()->isChecked()) << "highlighted while the panel shows";
  EXPECT_TRUE(waitFor([&] { return panel() != nullptr && shownIds() == std::vector<std::string>{"111111111"}; }));

  clickWhenReachable(toggle());
  EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
  // The option is the reverse of the button: "Y" goes with an unchecked toggle and a hidden panel,
  // an empty value with a checked toggle and a visible one.
  EXPECT_EQ(core().mainGetLocalOption("hideAbTagsPanel"), "Y");
  EXPECT_FALSE(toggle()->isChecked());
  EXPECT_EQ(shownIds(), std::vector<std::string>{"111111111"}) << "the filter still applies";

  clickWhenReachable(toggle());
  EXPECT_TRUE(waitFor([&] { return panel() != nullptr; }));
  EXPECT_EQ(core().mainGetLocalOption("hideAbTagsPanel"), "");

  // A second press while the first one's store runs changes nothing: option and panel stay in step.
  clickWhenReachable(toggle());
  clickWhenReachable(toggle());
  EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
  // Gives the second press time to take effect late, if it were going to; it would then have
  // brought the panel back and emptied the option.
  elapse(std::chrono::milliseconds(500));
  EXPECT_EQ(core().mainGetLocalOption("hideAbTagsPanel"), "Y");
  EXPECT_TRUE(address_book::hideAbTagsPanel(window()).get());
  clickWhenReachable(toggle());
  EXPECT_TRUE(waitFor([&] { return panel() != nullptr && core().mainGetLocalOption("hideAbTagsPanel").empty(); }));

  // A new page reads the stored choice.
  run(core().mainSetLocalOption("hideAbTagsPanel", "Y"));
  // The old page goes first, so it cannot react to the flag being reset and lookups by name find
  // only the new page's widgets.
  delete tabs;
  // The flag in memory now contradicts the stored "Y". Only a page that reads the option while
  // being set up turns it back to true, which is what the next checks look for.
  address_book::hideAbTagsPanel(window()).set(false);
  tabs = new PeerTabPage(window(), page());
  page()->layout()->addWidget(tabs);
  tabs->show();
  toolkit_test::settle();
  EXPECT_TRUE(address_book::hideAbTagsPanel(window()).get());
  EXPECT_TRUE(waitFor([&] { return panel() == nullptr && shownIds() == std::vector<std::string>{"111111111"}; }));
  run(core().mainSetLocalOption("hideAbTagsPanel", ""));
}

}  // namespace
