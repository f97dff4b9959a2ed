// What the card menus' entries do: the core calls and account requests they make, the dialogs they open and
// the toasts they show; the marks cards draw and the passwords their sessions carry.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "common/widgets/animated_rotation_widget.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/peer_tab_page.h"
#include "models/peer_tab_model.h"
#include "card_menus_fixture.h"
#include "toolkit_fixture.h"

namespace {

using namespace card_menus_test;
using kestrio::standin::Answer;
namespace control = kestrio::standin::control;
using namespace std::chrono_literals;
using account_test::HttpReply;

// Peers from corePeer are built by hand and need no book. The two books keep the fixed ids p1 and
// s1, because the request paths the tests wait for end in that id, as in /api/ab/peer/p1.
class CardActionsTest : public CardMenusTest {
 protected:
  Peer corePeer(const std::string& id, const std::string& platform = "Linux", const std::string& alias = "") {
    Peer peer;
    peer.id = QString::fromStdString(id);
    peer.platform = QString::fromStdString(platform);
    peer.alias = QString::fromStdString(alias);
    return peer;
  }
  account_test::SeedBook personalBook(std::vector<Json> peers, std::vector<Json> tags = {}) {
    auto seeded = book("p1", "My address book", true);
    seeded.peers = std::move(peers);
    seeded.tags = std::move(tags);
    return seeded;
  }
  // The info object is the book's own data. A password in it serves as the default for peers that
  // carry none, and null leaves the book without one.
  account_test::SeedBook teamBook(std::vector<Json> peers, Json info = nullptr) {
    auto seeded = book("s1", "Team", false, 2);
    seeded.peers = std::move(peers);
    seeded.info = std::move(info);
    return seeded;
  }
  // Text and error flag must both match. A toast left from an earlier step matches too, so a test
  // that repeats a step has to clear the toasts or compare counts.
  bool toastShown(const Toast& toast) {
    const auto shown = toasts();
    return std::find(shown.begin(), shown.end(), toast) != shown.end();
  }
  // Backspace after selecting all empties the field, so the typed text replaces the old name.
  // Return submits the dialog. A failed wait leaves only this helper, and the calling test goes
  // on.
  void renameTo(const QString& text) {
    common::DialogTextField* field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = visibleNamed<common::DialogTextField>(root(), "renameField")); }));
    QLineEdit* edit = field->edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeInto(edit, text);
    pressKey(edit, Qt::Key_Return);
    toolkit_test::settle();
  }
  QString renameFieldText() {
    common::DialogTextField* field = nullptr;
    // A helper that returns a value cannot use ASSERT, which needs a void function. The failure is
    // recorded here and the null check below keeps the missing field from being read.
    EXPECT_TRUE(waitFor([&] { return (field = visibleNamed<common::DialogTextField>(root(), "renameField")); }));
    return field ? field->edit()->text() : QString();
  }
};

TEST_F(CardActionsTest, DeleteAsksWithTheDisplayIdAndRemovesARecentPeer) {
  PeerCard* card = placeCard(corePeer("123456789"), PeerTabIndex::recent);
  pick(card, QString::fromStdString(tr("Delete")));
  QLabel* title = nullptr;
  ASSERT_TRUE(waitFor([&] { return (title = visibleNamed<QLabel>(root(), "deleteTitle")); }));
  // The dialog groups the id in threes, so 123456789 reads as 123 456 789, while the core call
  // below must still get the id without spaces.
  EXPECT_EQ(title->text().toStdString(), tr("Delete") + " \"123 456 789\"?");
  // Counted just before OK, so that only the reload caused by the deletion makes the difference of
  // one.
  const size_t reloads = control::callsOf("main_load_recent_peers").size();
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
  EXPECT_EQ(callsTo({"main_remove_peer"}), std::vector<std::string>{R"(main_remove_peer ["123456789"])"});
  EXPECT_EQ(control::callsOf("main_load_recent_peers").size(), reloads + 1);

  // A long alias is cut on one line.
  pick(placeCard(corePeer("5", "Linux", std::string(200, 'w')), PeerTabIndex::recent), QString::fromStdString(tr("Delete")));
  ASSERT_TRUE(waitFor([&] { return (title = visibleNamed<QLabel>(root(), "deleteTitle")); }));
  EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
  // The width is measured in the label's own font with the ellipsis included, so the limit holds
  // whichever font the machine picks.
  EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), 440);
  EXPECT_FALSE(title->wordWrap());
  clickButton("Cancel");
  EXPECT_TRUE(waitFor([&] { return !visibleNamed<QLabel>(root(), "deleteTitle"); }));
  // The one call is the first peer's deletion from above; the call log is not reset between the
  // two dialogs.
  EXPECT_EQ(control::callsOf("main_remove_peer").size(), 1u) << "Cancel deletes nothing";
}

TEST_F(CardActionsTest, DeletingADiscoveredPeerReloadsThatListAndAnAddressBookPeerShowsNoToast) {
  pick(placeCard(corePeer("55"), PeerTabIndex::lan), QString::fromStdString(tr("Delete")));
  // Read while the dialog is still open, so the list load expected after OK is the only one
  // counted.
  const size_t reloads = control::callsOf("main_load_lan_peers").size();
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
  EXPECT_EQ(callsTo({"main_remove_discovered"}), std::vector<std::string>{R"(main_remove_discovered ["55"])"});
  EXPECT_EQ(control::callsOf("main_load_lan_peers").size(), reloads + 1);

  useBooks({personalBook({peer("111")})}, "My address book");
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Delete")));
  // The first half of the test may have left its toast on screen, so the check compares with this
  // count and does not expect an empty list.
  const size_t toastsBefore = toasts().size();
  clickButton("OK");
  const HttpRequest sent = awaitRequest("/api/ab/peer/p1");
  EXPECT_EQ(sent.method, "DELETE");
  // The request carries an array of ids even for a single peer.
  EXPECT_EQ(Json::parse(sent.body), Json::array({"111"}));
  ASSERT_TRUE(waitFor([&] { return !ab().find("111"); })) << "the book is pulled again";
  // The lack of a toast cannot be waited for, so time has to pass after the removal for a late one
  // to appear.
  elapse(300ms);
  EXPECT_EQ(toasts().size(), toastsBefore) << "no toast of the card's own";
}

TEST_F(CardActionsTest, TheRelaySwitchStoresYesAndConfirms) {
  pick(placeCard(corePeer("77"), PeerTabIndex::fav), QString::fromStdString(tr("Always connect via relay")));
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_set_peer_option").empty(); }));
  // The option's value is the string Y, not a boolean. Comparing the whole list also proves that
  // the option was set once.
  EXPECT_EQ(callsTo({"main_set_peer_option"}), std::vector<std::string>{R"(main_set_peer_option ["77","force-always-relay","Y"])"});
  EXPECT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
}

TEST_F(CardActionsTest, FavouriteEntriesStoreTheListAndConfirmEvenWhenNothingChanged) {
  // Each case gives the list the core returns and the whole list expected back. Adding 42 to 7
  // must store 7, 42, with the new id at the end; removing it from 42, 7 must leave 7.
  struct Case {
    const char* name;
    PeerTabIndex tab;
    std::vector<std::string> stored;
    const char* entry;
    std::vector<std::string> after;  // none: no store
    // Only a removal made on the favourites tab that really changes the list reloads that tab; the
    // same removal from a recent card does not.
    bool reloadsFavourites;
  };
  const std::vector<Case> cases = {
      {"add from recent", PeerTabIndex::recent, {"7"}, "Add to Favorites", {"7", "42"}, false},
      {"remove from recent", PeerTabIndex::recent, {"42", "7"}, "Remove from Favorites", {"7"}, false},
      {"remove from favourites", PeerTabIndex::fav, {"7", "42"}, "Remove from Favorites", {"7"}, true},
      {"remove a favourite no longer stored", PeerTabIndex::fav, {"7"}, "Remove from Favorites", {}, false},
      {"add from discovered", PeerTabIndex::lan, {}, "Add to Favorites", {"42"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted before the menu opens, because recent and discovered cards read the favourites then
    // to choose between the add and the remove entry.
    control::script("main_get_fav", Answer{c.stored});
    // The call log grows over all the cases, so each one measures from its own starting counts.
    const size_t stores = control::callsOf("main_store_fav").size();
    const size_t favReloads = control::callsOf("main_load_fav_peers").size();
    const size_t recentReloads = control::callsOf("main_load_recent_peers").size();
    PeerCard* card = placeCard(corePeer("42"), c.tab);
    pick(card, QString::fromStdString(tr(c.entry)));
    EXPECT_TRUE(peers_test::openMenu(window()) == nullptr) << "the menu closes at once";
    ASSERT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
    const auto stored = control::callsOf("main_store_fav");
    if (c.after.empty()) {
      EXPECT_EQ(stored.size(), stores);
    } else {
      ASSERT_EQ(stored.size(), stores + 1);
      // The outer array is the call's argument list and its single argument is the list of ids, so
      // the expected value looks like [["7","42"]].
      EXPECT_EQ(stored.back().values(), nlohmann::json::array({c.after}));
    }
    EXPECT_EQ(control::callsOf("main_load_fav_peers").size(), favReloads + (c.reloadsFavourites ? 1 : 0));
    EXPECT_EQ(control::callsOf("main_load_recent_peers").size(), recentReloads);
    discard(card);
    // Every case ends in the same toast, and one left here would satisfy the next case's wait
    // before its entry had done anything.
    clearToasts();
  }
}

TEST_F(CardActionsTest, WolWakesThePeerWithoutAWord) {
  pick(placeCard(corePeer("64"), PeerTabIndex::lan), QString::fromStdString(tr("WOL")));
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_wol").empty(); }));
  EXPECT_EQ(callsTo({"main_wol"}), std::vector<std::string>{R"(main_wol ["64"])"});
  elapse(300ms);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(CardActionsTest, RenamingACorePeerSetsTheCoresAliasConfirmsAndReloads) {
  // The card's own peer has no alias, so this name can reach the rename field only from the core's
  // option.
  control::script("main_get_peer_option", Answer{"Old name"});
  PeerCard* card = placeCard(corePeer("88"), PeerTabIndex::recent);
  pick(card, QString::fromStdString(tr("Rename")));
  EXPECT_EQ(renameFieldText(), "Old name");
  renameTo("Old name");
  elapse(300ms);
  EXPECT_TRUE(control::callsOf("main_set_peer_alias").empty()) << "the same name changes nothing";
  EXPECT_TRUE(toasts().empty());

  // The card is used again after the unchanged rename; the count starts here so that only the real
  // rename's reload is measured.
  const size_t reloads = control::callsOf("main_load_recent_peers").size();
  pick(card, QString::fromStdString(tr("Rename")));
  renameTo("New name");
  ASSERT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
  // One call in the whole log also shows that submitting the unchanged name earlier sent nothing.
  EXPECT_EQ(callsTo({"main_set_peer_alias"}), std::vector<std::string>{R"(main_set_peer_alias ["88","New name"])"});
  EXPECT_EQ(control::callsOf("main_load_recent_peers").size(), reloads + 1);
}

TEST_F(CardActionsTest, RenamingABookPeerChangesTheBookThenTheCoresAliasWithoutAToast) {
  Json named = peer("111");
  named["alias"] = "Desk";
  useBooks({personalBook({named})}, "My address book");
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Rename")));
  EXPECT_EQ(renameFieldText(), "Desk") << "the book's alias, not the core's";
  renameTo("Lab");
  // The book's request is awaited first and the core's alias after it, both with the new name.
  const HttpRequest update = awaitRequest("/api/ab/peer/update/p1");
  EXPECT_EQ(Json::parse(update.body).value("alias", ""), "Lab");
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_set_peer_alias").empty(); }));
  EXPECT_EQ(callsTo({"main_set_peer_alias"}), std::vector<std::string>{R"(main_set_peer_alias ["111","Lab"])"});
  elapse(300ms);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(CardActionsTest, ForgetPasswordReportsTheBookStep) {
  Json hashed = peer("111");
  // An address-book card offers Forget Password in the personal book only when the peer has a
  // stored hash, so without this line there would be no entry to pick.
  hashed["hash"] = "stored-hash";
  useBooks({personalBook({hashed})}, "My address book");
  // The next update of the book is answered with status 500, so the book step fails while the
  // core's step can still succeed.
  server_->http().scriptNext("PUT", "/api/ab/peer/update/p1", {HttpReply::json({{"error", "refused"}}, 500)});
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Forget Password")));
  ASSERT_TRUE(waitFor([&] { return toastShown({tr("Failed"), true}); }));
  // The core has forgotten its password although the toast says Failed: the toast reports the
  // book, and the core's call is made regardless.
  EXPECT_EQ(callsTo({"main_forget_password"}), std::vector<std::string>{R"(main_forget_password ["111"])"});

  // A recent card of a peer the personal book does not hold: the book has nothing to clear.
  control::script("main_peer_has_password", Answer{true});
  pick(placeCard(corePeer("999"), PeerTabIndex::recent), QString::fromStdString(tr("Forget Password")));
  // The earlier toast differs in both text and error flag, so it cannot satisfy this wait.
  ASSERT_TRUE(waitFor([&] { return toastShown({tr("Successful"), false}); }));
  EXPECT_EQ(callsTo({"main_forget_password"}).back(), R"(main_forget_password ["999"])");
}

TEST_F(CardActionsTest, ExistInListsTheBooksUntranslated) {
  // The same peer sits in both books, so the dialog has two names to list although only one book
  // is current.
  useBooks({personalBook({peer("111")}), teamBook({peer("111")})}, "Team");
  ffi().peerTabModel->setCurrentTab(3);
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Exist in")));
  QLabel* books = nullptr;
  ASSERT_TRUE(waitFor([&] { return (books = visibleNamed<QLabel>(root(), "existInBooks")); }));
  // The expected text is a plain literal and not passed through tr, since a book's name is shown
  // as it is stored.
  EXPECT_EQ(books->text(), "My address book, Team");
  // Escape goes to the widget that has the focus, as a real key press would, or to the label when
  // nothing in the dialog has it.
  pressKey(books->window()->focusWidget() ? books->window()->focusWidget() : books, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !visibleNamed<QLabel>(root(), "existInBooks"); })) << "Escape closes it";
}

TEST_F(CardActionsTest, EachSessionEntryAsksForItsKind) {
  struct Case {
    std::string entry;
    const char* kind;  // the one flag set, or none
  };
  // The card has an alias, so its Connect entry adds the id to tell which peer is meant: the entry
  // ends in 21 and does not show Lab box.
  const std::vector<Case> cases = {{tr("Connect") + " 21", nullptr},
                                   {tr("Transfer file"), "isFileTransfer"},
                                   {tr("View camera"), "isViewCamera"},
                                   {tr("Terminal") + " (beta)", "isTerminal"},
                                   {tr("TCP tunneling"), "isTcpTunneling"}};
  PeerCard* card = placeCard(corePeer("21", "Linux", "Lab box"), PeerTabIndex::fav);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // One card serves all the cases and the recorded sessions pile up, so each case waits for
    // exactly one more than before.
    const size_t before = sessions_.size();
    pick(card, QString::fromStdString(c.entry));
    ASSERT_TRUE(waitFor([&] { return sessions_.size() == before + 1; }));
    const Json& asked = sessions_.back();
    EXPECT_EQ(asked["id"], "21");
    for (const char* flag : {"isFileTransfer", "isViewCamera", "isTerminal", "isTcpTunneling"}) {
      // For the plain Connect entry kind is null and all four flags must be false. For the
      // terminal entry isTerminal must be true and the other three false.
      EXPECT_EQ(asked[flag], c.kind && std::string(c.kind) == flag) << flag;
    }
    EXPECT_EQ(asked["password"], "") << "outside a shared book no password goes";
    EXPECT_EQ(asked["isSharedPassword"], false);
  }
  EXPECT_TRUE(control::callsOf("main_set_env").empty()) << "only the administrator terminal sets the flag";
}

TEST_F(CardActionsTest, RunAsAdministratorSetsTheFlagBeforeItAsksForATerminal) {
  // The platform matters: the menu offers this entry for Windows peers only.
  pick(placeCard(corePeer("31", "Windows"), PeerTabIndex::recent),
       QString::fromStdString(tr("Terminal (Run as administrator)") + " (beta)"));
  ASSERT_TRUE(waitFor([&] { return !sessions_.empty(); }));
  EXPECT_EQ(sessions_[0]["isTerminal"], true);
  EXPECT_EQ(sessions_[0]["isFileTransfer"], false);
  EXPECT_EQ(sessions_[0]["id"], "31");
  // The fixture notes this at the moment the session request arrives, so it proves the order of
  // the two calls. The check of the call log below could not tell which came first.
  EXPECT_TRUE(adminSetBefore_[0]);
  EXPECT_EQ(callsTo({"main_set_env"}), std::vector<std::string>{R"(main_set_env ["IS_TERMINAL_ADMIN","Y"])"});
}

// An empty string means no password. peerPassword belongs to the peer and info to the book, while
// the last two fields are what the session request must carry.
struct ConnectCase {
  const char* name;
  bool shared;
  Json info;
  const char* peerPassword;
  const char* sentPassword;
  bool sharedFlag;
};

class SharedPasswordConnectTest : public CardActionsTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(SharedPasswordConnectTest, ADoubleClickCarriesTheBooksPassword) {
  const ConnectCase& c = GetParam();
  Json held = peer("111");
  // With no password the key is left out of the peer's data altogether.
  if (*c.peerPassword) held["password"] = c.peerPassword;
  if (c.shared) {
    useBooks({personalBook({}), teamBook({held}, c.info)}, "Team");
  } else {
    useBooks({personalBook({held})}, "My address book");
  }
  ffi().peerTabModel->setCurrentTab(3);
  test_support::UiLog log;
  PeerCard* card = placeCard(bookPeer("111"), PeerTabIndex::ab);
  QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(60, 40));
  ASSERT_TRUE(waitFor([&] { return !sessions_.empty(); }));
  // A double click asks for an ordinary session, so none of the kind flags may be set.
  for (const char* kind : {"isFileTransfer", "isViewCamera", "isTerminal", "isTcpTunneling"}) EXPECT_EQ(sessions_[0][kind], false);
  EXPECT_EQ(sessions_[0]["password"], c.sentPassword);
  EXPECT_EQ(sessions_[0]["isSharedPassword"], c.sharedFlag);
  // The log is searched only when a password was expected to go with the session.
  if (*c.sentPassword) EXPECT_FALSE(log.contains(c.sentPassword)) << "the password is never logged";
}

// A peer's own password wins over the book's: with pw-1 on the peer and book-pw on the book, pw-1
// is sent. Without one the book's book-pw goes, and with neither the shared flag stays false. In a
// personal book pw-1 is held back and the flag is false too.
INSTANTIATE_TEST_SUITE_P(
    Books, SharedPasswordConnectTest,
    ::testing::Values(ConnectCase{"SharedPeerPassword", true, {{"password", "book-pw"}}, "pw-1", "pw-1", true},
                      ConnectCase{"SharedBookDefault", true, {{"password", "book-pw"}}, "", "book-pw", true},
                      ConnectCase{"SharedWithoutEither", true, nullptr, "", "", false},
                      ConnectCase{"PersonalBook", false, nullptr, "pw-1", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardActionsTest, ConnectingFromTheBookFillsAMissingCoreAliasOnly) {
  Json named = peer("111");
  named["alias"] = "Desk";
  useBooks({personalBook({named})}, "My address book");
  PeerCard* card = placeCard(bookPeer("111"), PeerTabIndex::ab);
  control::script("main_get_peer_option", Answer{""});
  QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(60, 40));
  ASSERT_TRUE(waitFor([&] { return sessions_.size() == 1; }));
  // Checked without a wait of its own, so the alias must already have been set by the time the
  // session request arrives.
  EXPECT_EQ(callsTo({"main_set_peer_alias"}), std::vector<std::string>{R"(main_set_peer_alias ["111","Desk"])"});
  // The same card is clicked again and only the core's answer differs, so this answer alone
  // decides whether the alias is written.
  control::script("main_get_peer_option", Answer{"Mine"});
  QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(60, 40));
  ASSERT_TRUE(waitFor([&] { return sessions_.size() == 2; }));
  EXPECT_EQ(control::callsOf("main_set_peer_alias").size(), 1u) << "the core keeps its own alias";
}

TEST_F(CardActionsTest, TheKeyMarkShowsOnlyForASharedBooksPasswordOnTheBookTab) {
  Json held = peer("111");
  held["password"] = "pw-1";
  useBooks({personalBook({peer("222")}), teamBook({held, peer("333")})}, "Team");
  // Looks for one pure white pixel in the 12 by 12 square where the mark is drawn, x from 12 and y
  // from 4. A grabbed image is in device pixels, so points are scaled: at a ratio of 2, (12, 4) is
  // read at (24, 8). Nothing else white may be drawn in that square, or the negative checks fail.
  auto keyDrawn = [&](PeerCard* card) {
    const QImage image = card->grab().toImage();
    const qreal ratio = card->devicePixelRatioF();
    for (int y = 4; y < 16; ++y) {
      for (int x = 12; x < 24; ++x) {
        if (image.pixelColor(QPointF(x * ratio, y * ratio).toPoint()) == QColor(Qt::white)) return true;
      }
    }
    return false;
  };
  // Both cards come from the shared book and differ in the password, so the book alone cannot be
  // what brings the mark.
  PeerCard* withPassword = placeCard(bookPeer("111"), PeerTabIndex::ab);
  PeerCard* without = placeCard(bookPeer("333"), PeerTabIndex::ab);
  ffi().peerTabModel->setCurrentTab(3);
  toolkit_test::settle();
  EXPECT_TRUE(keyDrawn(withPassword));
  EXPECT_FALSE(keyDrawn(without));
  // The same card must lose its mark when another tab becomes current, with no new card placed.
  ffi().peerTabModel->setCurrentTab(0);
  toolkit_test::settle();
  EXPECT_FALSE(keyDrawn(withPassword)) << "only while the address-book tab is current";
  ffi().peerTabModel->setCurrentTab(3);
  run(ab().setCurrentName("My address book"));
  Peer personalPeer = bookPeer("222");
  // The password is set on the peer directly, so a missing mark can only come from the kind of
  // book and not from a missing password.
  personalPeer.password = "pw-2";
  EXPECT_FALSE(keyDrawn(placeCard(personalPeer, PeerTabIndex::ab))) << "never in the personal book";
}

TEST_F(CardActionsTest, TaggedCardsDrawTheirTagColoursAtTheTopRight) {
  useBooks({personalBook({peer("111", {"work", "home"}), peer("222")},
                         {tag("work", 0xFF00AA00), tag("home", 0xFFAA0000)})},
           "My address book");
  PeerCard* tagged = placeCard(bookPeer("111"), PeerTabIndex::ab);
  PeerCard* plain = placeCard(bookPeer("222"), PeerTabIndex::ab);
  // Grid: radius 4, the origin 12 left of the right edge and 4 below the top; "home" is the last, rightmost dot.
  const int right = 220 - 12;
  // With right at 208 the two samples are (203, 8) for home and (199, 8) for work. The height of 8
  // is the origin's 4 plus the radius of 4, the middle of the dots.
  EXPECT_EQ(pixelAt(tagged, QPoint(right - 5, 8)), QColor(0xFFAA0000));
  EXPECT_EQ(pixelAt(tagged, QPoint(right - 10 + 1, 8)), QColor(0xFF00AA00));
  EXPECT_NE(pixelAt(plain, QPoint(right - 5, 8)), QColor(0xFFAA0000));
  Peer crowded = bookPeer("111");
  for (int i = 0; i < 30; ++i) crowded.tags.push_back("t" + std::to_string(i));
  // The peer has its 2 tags plus 30 the book does not define, 32 in all. Unknown tags count
  // towards the limit, since the two known ones alone could not give 25 colours.
  EXPECT_EQ(peer_card::tagColors(window(), crowded).size(), 25u) << "at most 25 marks";
  // The setting belongs to the window, so the card already placed redraws as a row. The sample
  // below is then (206, 5), its height being the origin's 2 plus the radius of 3.
  peer_card::peerCardUiType(window()).set(PeerUiType::list);
  toolkit_test::settle();
  // A row: radius 3, the origin 10 left of the right edge and 2 below the top.
  EXPECT_EQ(pixelAt(tagged, QPoint(220 - 10 - 4, 5)), QColor(0xFFAA0000));
}

TEST_F(CardActionsTest, RefreshSpinsWhileAStalledPullLoadsAndStopsAfterIt) {
  useBooks({personalBook({peer("111")})}, "My address book");
  ffi().peerTabModel->setCurrentTab(3);
  auto tabs = new PeerTabPage(window(), page());
  page()->layout()->addWidget(tabs);
  tabs->show();
  common::AnimatedRotationWidget* refresh = nullptr;
  ASSERT_TRUE(waitFor([&] { return (refresh = visibleNamed<common::AnimatedRotationWidget>(root(), "refresh")); }));
  // The delay gives the test time to see the loading state. It is scripted after useBooks has
  // finished its own pull, which could otherwise use up the reply.
  server_->http().scriptNext("POST", "/api/ab/peers",
                             {HttpReply{.body = R"({"total":1,"data":[)" + peer("111").dump() + "]}", .delay = 700ms}});
  leftClick(refresh, refresh->rect().center());
  ASSERT_TRUE(waitFor([&] { return refresh->spinning(); })) << "the forced pull loads";
  const double atStart = refresh->turns();
  // Three more turns show that the animation repeats for as long as the load lasts, where a single
  // turn would prove only that it started.
  ASSERT_TRUE(waitFor([&] { return refresh->turns() >= atStart + 3; })) << "it keeps turning while loading";
  ASSERT_TRUE(waitFor([&] { return !ab().currentAbLoading().get(); }));
  // A separate wait, because the loading state ends first and the widget still finishes the turn
  // it is in.
  ASSERT_TRUE(waitFor([&] { return !refresh->spinning(); }));
  const double atEnd = refresh->turns();
  elapse(1s);
  EXPECT_EQ(refresh->turns(), atEnd) << "the turn under way ends and no other starts";
  // The page is not among the cards the fixture deletes, so the test removes it before the
  // teardown.
  delete tabs;
}

}  // namespace
