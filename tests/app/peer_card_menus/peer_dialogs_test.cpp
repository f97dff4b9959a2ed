// The note and shared-password dialogs of an address-book card, driven by keys and clicks, with what reaches
// the account server.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "common/widgets/dialog/ab_peer_dialogs.h"
#include "common/widgets/dialog_fields.h"
#include "models/peer_tab_model.h"
#include "card_menus_fixture.h"
#include "toolkit_fixture.h"

namespace {

using namespace card_menus_test;
using namespace std::chrono_literals;

// Every test starts from the same two books with Team (s1) current, so cards built by bookPeer()
// and the dialogs they open act on Team. Tests wait for a dialog through noteField() or
// passwordEdit(), drive it with keys or clicks, then read updates() for what reached the server.
class PeerDialogsTest : public CardMenusTest {
 protected:
  void SetUp() override {
    CardMenusTest::SetUp();
    // The note and the password are put into the JSON before the peers join the book, so the
    // pulled copy already holds them. Peer 111 has a note and no password, and 222 the reverse,
    // which gives the password dialog one peer of each kind.
    Json noted = peer("111");
    noted["note"] = "desk by the door";
    Json guarded = peer("222");
    guarded["password"] = "pw-2";
    auto personal = book("p1", "My address book", true);
    personal.peers = {peer("333")};
    auto team = book("s1", "Team", false, 2);
    team.peers = {noted, guarded};
    useBooks({personal, team}, "Team");
    ffi().peerTabModel->setCurrentTab(3);
  }
  QPlainTextEdit* noteField() {
    QPlainTextEdit* field = nullptr;
    // The predicate stores what it finds and tests it in one step. On a timeout the field stays
    // null and the failure is recorded here, so callers assert on the result before using it.
    EXPECT_TRUE(waitFor([&] { return (field = visibleNamed<QPlainTextEdit>(root(), "noteField")); }));
    return field;
  }
  // The shown password field, or null.
  QLineEdit* shownPasswordEdit() {
    // Looks once without waiting and skips hidden widgets, so null also serves the tests as proof
    // that the dialog has closed.
    for (QWidget* candidate : root()->window()->findChildren<QWidget*>()) {
      auto widget = dynamic_cast<common::PasswordWidget*>(candidate);
      if (widget && widget->isVisible()) return widget->field()->edit();
    }
    return nullptr;
  }
  QLineEdit* passwordEdit() {
    QLineEdit* edit = nullptr;
    EXPECT_TRUE(waitFor([&] { return (edit = shownPasswordEdit()) != nullptr; }));
    return edit;
  }
  // The update requests for the Team book, their bodies.
  std::vector<Json> updates() {
    std::vector<Json> bodies;
    // Bodies keep the order of the requests, so back() is the latest.
    for (const HttpRequest& request : requestsTo("/api/ab/peer/update/s1")) bodies.push_back(Json::parse(request.body));
    return bodies;
  }
};

TEST_F(PeerDialogsTest, TheNoteDialogStartsFromTheBookStopsAt300AndStoresWhatWasTyped) {
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Edit note")));
  QPlainTextEdit* field = noteField();
  ASSERT_TRUE(field);
  EXPECT_TRUE(shownLabel(QString::fromStdString(tr("Edit note"))));
  EXPECT_EQ(field->toPlainText(), "desk by the door");
  ASSERT_TRUE(waitFor([&] { return field->hasFocus(); })) << "focused at once";
  // The 16 seeded characters go first, so the limit below is counted from an empty field.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  // 302 characters are typed: 299 a's, then b, c and d. Only the b still fits, so the text ends in
  // "ab" at a length of 300.
  typeInto(field, QString(299, 'a') + "bcd");
  EXPECT_EQ(field->toPlainText().size(), 300);
  EXPECT_EQ(field->toPlainText().right(2), "ab") << "typing stops at 300 characters";
  clickButton("OK");
  // The store runs after the click returns; back() on an empty list would be undefined, hence the
  // asserted wait.
  ASSERT_TRUE(waitFor([&] { return !updates().empty(); }));
  EXPECT_EQ(updates().back(), (Json{{"id", "111"}, {"note", std::string(299, 'a') + "b"}}));
  ASSERT_TRUE(waitFor([&] { return !visibleNamed<QPlainTextEdit>(root(), "noteField"); })) << "closes after the store";
  EXPECT_TRUE(toasts().empty());
}

TEST_F(PeerDialogsTest, ANoteForAnIdTheBookDoesNotHoldStartsEmpty) {
  // Called directly, because bookPeer() has no peer 999 to build a card from. Escape then has to
  // close the dialog without a request.
  dialog::editAbPeerNoteDialog(window(), "999");
  QPlainTextEdit* field = noteField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->toPlainText(), "");
  pressKey(field, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !visibleNamed<QPlainTextEdit>(root(), "noteField"); }));
  EXPECT_TRUE(updates().empty());
}

TEST_F(PeerDialogsTest, OkAndEnterFollowTheFieldAndTheTextStaysHidden) {
  pick(placeCard(bookPeer("111"), PeerTabIndex::ab), QString::fromStdString(tr("Set shared password")));
  QLineEdit* edit = passwordEdit();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(shownLabel(QString::fromStdString(tr("Set shared password"))));
  EXPECT_FALSE(shownButton("Remove")) << "a peer without a password has nothing to remove";
  ASSERT_TRUE(visibleNamed<QWidget>(root(), "shareWarning")) << "a shared book warns";
  ASSERT_TRUE(shownButton("OK"));
  EXPECT_FALSE(shownButton("OK")->isEnabled());
  ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
  pressKey(edit, Qt::Key_Return);
  // A missing request can't be waited for, so a fixed time passes in which a wrong one would have
  // shown up.
  elapse(300ms);
  EXPECT_TRUE(updates().empty()) << "Enter does nothing while the field is empty";
  typeInto(edit, "s");
  toolkit_test::settle();
  EXPECT_TRUE(shownButton("OK")->isEnabled());
  QTest::keyClick(edit, Qt::Key_Backspace);
  toolkit_test::settle();
  EXPECT_FALSE(shownButton("OK")->isEnabled()) << "clearing the field disables OK again";
  typeInto(edit, "s3cr");
  // displayText() is what the field paints, unlike text(): four U+2022 bullets for the four typed
  // characters.
  EXPECT_EQ(edit->displayText(), QString(4, QChar(0x2022)));
  pressKey(edit, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !updates().empty(); }));
  // Comparing the whole list also proves that just one request went out, so the earlier Enter on
  // the empty field sent nothing.
  EXPECT_EQ(updates(), (std::vector<Json>{{{"id", "111"}, {"password", "s3cr"}}}));
  ASSERT_TRUE(waitFor([&] { return toasts() == std::vector<Toast>{{tr("Successful"), false}}; }));
  EXPECT_FALSE(shownPasswordEdit());
}

TEST_F(PeerDialogsTest, RemoveSendsTheEmptyPassword) {
  pick(placeCard(bookPeer("222"), PeerTabIndex::ab), QString::fromStdString(tr("Change Password")));
  ASSERT_TRUE(passwordEdit());
  EXPECT_TRUE(shownLabel(QString::fromStdString(tr("Change Password"))));
  clickButton("Remove");
  ASSERT_TRUE(waitFor([&] { return !updates().empty(); }));
  // Removal still sends the password key, with an empty value; a body without the key would fail
  // here.
  EXPECT_EQ(updates(), (std::vector<Json>{{{"id", "222"}, {"password", ""}}}));
  ASSERT_TRUE(waitFor([&] { return !ab().find("222") || ab().find("222")->password.isEmpty(); }));
}

TEST_F(PeerDialogsTest, ThePersonalBookShowsNoWarning) {
  run(ab().setCurrentName("My address book"));
  dialog::setSharedAbPasswordDialog(window(), "My address book", bookPeer("333"));
  ASSERT_TRUE(passwordEdit());
  EXPECT_FALSE(visibleNamed<QWidget>(root(), "shareWarning"));
  // A personal book keeps no shared password: the store answers false and the dialog closes without a toast.
  typeInto(passwordEdit(), "x");
  // OK follows the field with a delay, and a click on it while disabled would do nothing.
  ASSERT_TRUE(waitFor([&] { return shownButton("OK") && shownButton("OK")->isEnabled(); }));
  clickButton("OK");
  ASSERT_TRUE(waitFor([&] { return !shownPasswordEdit(); }));
  elapse(300ms);
  EXPECT_TRUE(toasts().empty());
  // The path stops before the book's guid, so an update to either book would be caught.
  EXPECT_TRUE(requestsTo("/api/ab/peer/update/").empty());
}

}  // namespace
