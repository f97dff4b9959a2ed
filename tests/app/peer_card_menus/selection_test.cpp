// Adding peers to a book, choosing tags and deleting from the selection bar and the card menus, against the
// local account server.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "common/widgets/address_book/address_book_tag.h"
#include "common/widgets/peer_tab_page.h"
#include "models/peer_tab_model.h"
#include "card_menus_fixture.h"
#include "toolkit_fixture.h"

namespace {

using namespace card_menus_test;
using namespace std::chrono_literals;

// Tests seed books, open a dialog from a card or from the selection bar, and then check the
// requests by book guid: p1 for the personal book, s1 for Team. Toasts and the end of
// multi-selection tell them when an action has finished.
class SelectionTest : public CardMenusTest {
 protected:
  void TearDown() override {
    // The page goes before the base class takes down what it was built on. Deleting it also
    // detaches it from its parent, so it isn't freed twice; in tests that never made one the
    // pointer is null and the delete does nothing.
    delete tabs_;
    CardMenusTest::TearDown();
  }
  account_test::SeedBook personalBook(std::vector<Json> peers = {}, std::vector<Json> tags = {}) {
    auto seeded = book("p1", "My address book", true);
    seeded.peers = std::move(peers);
    seeded.tags = std::move(tags);
    return seeded;
  }
  // In these tests a book with rule 1 counts as read-only, while rules 2 and 3 make it writable
  // and so a target for adding peers.
  account_test::SeedBook teamBook(int rule, std::vector<Json> peers = {}) {
    auto seeded = book("s1", "Team", false, rule);
    seeded.peers = std::move(peers);
    return seeded;
  }
  Peer recentPeer(const std::string& id) {
    Peer peer;
    peer.id = QString::fromStdString(id);
    peer.platform = "Linux";
    // Both secrets are filled in so that the tests can show they stay out of the add request; with
    // empty ones those checks would prove little.
    peer.hash = "stored-hash";
    peer.password = "pw-1";
    return peer;
  }
  QComboBox* bookField() {
    QComboBox* field = nullptr;
    // Null after a timeout, with the failure already recorded; callers assert before they use the
    // field.
    EXPECT_TRUE(waitFor([&] { return (field = visibleNamed<QComboBox>(root(), "")) != nullptr; }));
    return field;
  }
  QStringList items(QComboBox* field) {
    QStringList texts;
    for (int i = 0; i < field->count(); ++i) texts << field->itemText(i);
    return texts;
  }
  std::vector<Json> added(const std::string& guid) {
    std::vector<Json> bodies;
    // One body per add request to this book, in the order they were sent.
    for (const HttpRequest& request : requestsTo("/api/ab/peer/add/" + guid)) bodies.push_back(Json::parse(request.body));
    return bodies;
  }
  // The peer tab page on the address-book tab, every shown card selected.
  void selectAllOnTheBookTab(size_t shown) {
    ffi().peerTabModel->setCurrentTab(3);
    tabs_ = new PeerTabPage(window(), page());
    page()->layout()->addWidget(tabs_);
    tabs_->show();
    // Selecting all before the whole book has arrived would pick fewer cards than the test counts
    // on, so the number of cached peers is awaited first.
    ASSERT_TRUE(waitFor([&] { return ffi().peerTabModel->cachedPeers().size() == shown; }));
    press("selectButton");
    press("selectAll");
    ASSERT_EQ(ffi().peerTabModel->selectedPeers().size(), shown);
  }
  QToolButton* barButton(const char* name) { return visibleNamed<QToolButton>(root(), name); }
  void press(const char* name) {
    QToolButton* button = nullptr;
    // The wait lets calls follow one another even when the next button appears only after the
    // previous press took effect. An assertion that fails here ends just this helper, not the test
    // that called it.
    ASSERT_TRUE(waitFor([&] { return (button = barButton(name)) != nullptr; })) << name;
    leftClick(button, button->rect().center());
    toolkit_test::settle();
  }

  PeerTabPage* tabs_ = nullptr;
};

TEST_F(SelectionTest, WithOnlyThePersonalBookAPeerIsAddedAtOnce) {
  useBooks({personalBook()}, "My address book");
  pick(placeCard(recentPeer("123"), PeerTabIndex::recent), QString::fromStdString(tr("Add to address book")));
  // The request is awaited before the missing dialog is checked; checked earlier, a dialog that
  // was merely slow to open would go unnoticed.
  ASSERT_TRUE(waitFor([&] { return !added("p1").empty(); }));
  EXPECT_FALSE(visibleNamed<QComboBox>(root(), "")) << "no dialog";
  const Json body = added("p1")[0];
  EXPECT_EQ(body["id"], "123");
  EXPECT_FALSE(body.contains("password"));
  EXPECT_FALSE(body.contains("hash"));
  EXPECT_TRUE(waitFor([&] { return toasts() == std::vector<Toast>{{tr("Successful"), false}}; }));
}

TEST_F(SelectionTest, OnTheBookTabOnlyTheOtherWritableBookIsOffered) {
  // Both books are writable, but Team is current and already holds 111, so the personal book is
  // the single choice left.
  useBooks({personalBook(), teamBook(2, {peer("111")})}, "Team");
  ffi().peerTabModel->setCurrentTab(3);
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Add to address book")));
  QComboBox* field = bookField();
  ASSERT_TRUE(field);
  EXPECT_EQ(items(field), QStringList{QString::fromStdString(tr("My address book"))});
  EXPECT_EQ(field->currentText().toStdString(), tr("My address book"));
}

TEST_F(SelectionTest, OffTheBookTabAReadOnlyCurrentBookStartsOnTheFirstWritable) {
  // The seed order matters: Team is current but read-only and drops out, which leaves the personal
  // book first and Lab second. As the current book isn't in the list, the field starts on the
  // first entry.
  useBooks({teamBook(1), personalBook(), [&] {
              auto lab = book("s2", "Lab", false, 3);
              return lab;
            }()},
           "Team");
  pick(placeCard(recentPeer("123"), PeerTabIndex::recent), QString::fromStdString(tr("Add to address book")));
  QComboBox* field = bookField();
  ASSERT_TRUE(field);
  EXPECT_EQ(items(field), (QStringList{QString::fromStdString(tr("My address book")), "Lab"}));
  EXPECT_EQ(field->currentText().toStdString(), tr("My address book"));
}

TEST_F(SelectionTest, ANameTypedWithoutPickingIsRefusedAndAPickedBookGetsThePeerWithoutSecrets) {
  useBooks({personalBook(), teamBook(2)}, "My address book");
  pick(placeCard(recentPeer("123"), PeerTabIndex::recent), QString::fromStdString(tr("Add to address book")));
  QComboBox* field = bookField();
  ASSERT_TRUE(field);
  QLineEdit* edit = field->lineEdit();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  // "Tea" is the start of "Team", which shows that a partial name isn't completed to the book it
  // resembles.
  typeInto(edit, "Tea");
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return toasts() == std::vector<Toast>{{"illegal address book name: Tea", true}}; }));
  EXPECT_TRUE(visibleNamed<QComboBox>(root(), "")) << "the dialog stays open";
  // The path has no guid, so this covers an add to either book.
  EXPECT_TRUE(requestsTo("/api/ab/peer/add/").empty());

  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  typeInto(edit, QString::fromStdString(tr("My address book")));
  // Picks the other book from the list.
  field->showPopup();
  // The popup has to be visible before its rows are measured, since the rectangle of the row
  // decides where the click lands.
  QAbstractItemView* list = field->view();
  ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
  // Rows follow the order of the books: 0 is the personal book, 1 is Team.
  const QRect team = list->visualRect(field->model()->index(1, 0));
  // An item view takes its mouse input through the viewport, and visualRect() is in viewport
  // coordinates.
  leftClick(list->viewport(), team.center());
  toolkit_test::settle();
  EXPECT_EQ(field->currentText(), "Team");
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return !added("s1").empty(); }));
  const Json body = added("s1")[0];
  EXPECT_EQ(body["id"], "123");
  EXPECT_FALSE(body.contains("password")) << "never sent from this dialog";
  EXPECT_FALSE(body.contains("hash"));
  EXPECT_TRUE(waitFor([&] { return !visibleNamed<QComboBox>(root(), ""); })) << "closes once added";
}

TEST_F(SelectionTest, TheBarOffersBookEntriesOnlyWhenSignedInAndWhereTheyApply) {
  useBooks({personalBook({peer("111"), peer("222")}, {tag("work", 0xFF00AA00)})}, "My address book");
  selectAllOnTheBookTab(2);
  EXPECT_TRUE(barButton("editTags"));
  EXPECT_FALSE(barButton("addToAb")) << "the current book is the only writable one";
  EXPECT_TRUE(barButton("deleteSelected"));
  // An empty user name counts as signed out. The selection is left as it was, so the button can
  // only have gone because of the sign-in state.
  user().userName.set("");
  toolkit_test::settle();
  EXPECT_FALSE(barButton("editTags"));
}

TEST_F(SelectionTest, OkInTheTagDialogAtOnceClearsTheSelectedPeersTags) {
  useBooks({personalBook({peer("111", {"work"}), peer("222", {"work", "home"})},
                         {tag("work", 0xFF00AA00), tag("home", 0xFFAA0000)})},
           "My address book");
  selectAllOnTheBookTab(2);
  press("editTags");
  AddressBookTag* chip = nullptr;
  ASSERT_TRUE(waitFor([&] { return (chip = visibleNamed<AddressBookTag>(root(), "work")); }));
  // The two peers have different tags, {work} and {work, home}, yet the dialog shows neither set.
  // Confirming it untouched therefore stores an empty choice.
  EXPECT_FALSE(chip->selected()) << "the bar's dialog starts with no tag chosen";
  EXPECT_FALSE(chip->menuOffered());
  clickButton("OK");
  // The peers are updated one by one, so two selected peers make two requests, each replacing the
  // peer's tags with an empty array.
  ASSERT_TRUE(waitFor([&] { return requestsTo("/api/ab/peer/update/p1").size() == 2; }));
  for (const HttpRequest& request : requestsTo("/api/ab/peer/update/p1")) {
    EXPECT_EQ(Json::parse(request.body)["tags"], Json::array());
  }
  EXPECT_TRUE(waitFor([&] { return toasts() == std::vector<Toast>{{tr("Successful"), false}}; }));
  // Read after the toast, by which time the selection must have ended.
  EXPECT_FALSE(ffi().peerTabModel->multiSelection());
}

TEST_F(SelectionTest, TheCardsTagDialogStartsWithThePeersTagsAndAppendsTappedOnes) {
  useBooks({personalBook({peer("111", {"home"})}, {tag("work", 0xFF00AA00), tag("home", 0xFFAA0000)})},
           "My address book");
  ffi().peerTabModel->setCurrentTab(3);
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Edit Tag")));
  AddressBookTag* work = nullptr;
  ASSERT_TRUE(waitFor([&] { return (work = visibleNamed<AddressBookTag>(root(), "work")); }));
  // The card's dialog, unlike the bar's, begins with the peer's own tags chosen.
  EXPECT_TRUE(visibleNamed<AddressBookTag>(root(), "home")->selected());
  leftClick(work, work->rect().center());
  EXPECT_TRUE(work->selected());
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return !requestsTo("/api/ab/peer/update/p1").empty(); }));
  // The order is that of choosing: home was there and work was tapped later, giving
  // ["home","work"] although the book lists work first.
  EXPECT_EQ(Json::parse(requestsTo("/api/ab/peer/update/p1")[0].body)["tags"], (Json{"home", "work"}));
  // Gives a wrong toast time to appear before its absence is checked.
  elapse(300ms);
  EXPECT_TRUE(toasts().empty()) << "the card's retag shows no toast";
}

TEST_F(SelectionTest, DeletingTheSelectionFromTheBookSendsOneRequestAndNoToast) {
  useBooks({personalBook({peer("111"), peer("222"), peer("333")})}, "My address book");
  selectAllOnTheBookTab(3);
  press("deleteSelected");
  clickButton("OK");
  const HttpRequest sent = awaitRequest("/api/ab/peer/p1");
  EXPECT_EQ(sent.method, "DELETE");
  // All three IDs travel in one body, in the order of the book, instead of one request per peer.
  EXPECT_EQ(Json::parse(sent.body), (Json{"111", "222", "333"}));
  ASSERT_TRUE(waitFor([&] { return !ffi().peerTabModel->multiSelection(); })) << "ends once the book is pulled";
  // Valid only after the wait above: the selection ends once the book is pulled, so this reads the
  // refreshed list and not the old one.
  EXPECT_TRUE(ab().current().abPeers->empty());
  elapse(300ms);
  EXPECT_TRUE(toasts().empty());
}

}  // namespace
