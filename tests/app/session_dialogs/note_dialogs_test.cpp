// The end-of-connection note: when it is asked, the request to the account server, the note over error boxes
// and relay hints, the close question of a session page and the toolbar's note.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "common/common.h"
#include "common/widgets/dialog/audit_note_dialog.h"
#include "common/widgets/dialog/client_close.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "models/platform_model.h"
#include "scripted_http_server.h"
#include "session_dialogs_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

// Distinct enough to be searched for: it has to turn up in the request's header and must not turn
// up in the log.
constexpr const char* kToken = "tok-8f3a-secret";

class NoteDialogsTest : public SessionDialogsTest {
 protected:
  // Sets the option, the audit server and the guid that the closing note depends on. The token and
  // the API server have no part in whether the note is asked; with the default empty API server it
  // still opens, but OK has nowhere to send it.
  void allowNote(const std::string& apiServer = "") {
    run(common::mainSetLocalBoolOption(window(), dialog::kAllowAskForNote, true));
    run(bind().mainSetLocalOption("access_token", kToken));
    control::script("session_get_audit_server_sync", Answer{"https://audit.example"});
    control::script("session_get_audit_guid", Answer{"guid-1"});
    control::script("main_get_api_server", Answer{apiServer});
  }
  bridge::KestrioImpl& bind() { return models::platformFFI(window()).ffiBind(); }
  std::string allowOption() { return bind().mainGetLocalOption(dialog::kAllowAskForNote); }
  // Looks in the top dialog only, so null can also mean that another dialog covers the note.
  QPlainTextEdit* note() { return top() ? top()->findChild<QPlainTextEdit*>("noteField") : nullptr; }
  // Started without waiting for it, because it ends only after the dialog it opens has been
  // answered by the test.
  void clientClose() { engine::spawn(dialog::clientClose(ffi->sessionId, ffi)); }
  void openClosingNote() {
    clientClose();
    ASSERT_TRUE(waitFor([&] { return note() != nullptr; }));
  }
  // The note must be showing, as note() is not checked here. The text goes in at the cursor and
  // adds to what the field already holds.
  void writeNote(const QString& text) {
    note()->setFocus();
    QTest::keyClicks(note(), text);
  }
};

TEST_F(NoteDialogsTest, TheNoteIsAskedOnlyWhenEveryRuleAllowsIt) {
  struct Case {
    std::string name;
    bool option;
    std::string server, guid, lastNote;
    // Counts only when the function is asked on closing: in the last row the note is allowed in
    // general, but refused when closing, because the session would go on.
    bool closesSession;
    bool asked, askedWhenClosing;
  };
  const std::vector<Case> cases = {
      {"all allow", true, "srv", "g", "", true, true, true},
      {"option off", false, "srv", "g", "", true, false, false},
      {"no audit server", true, "", "g", "", true, false, false},
      {"no guid", true, "srv", "", "", true, false, false},
      {"a note already", true, "srv", "g", "given", true, false, false},
      {"the window keeps the session", true, "srv", "g", "", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(common::mainSetLocalBoolOption(window(), dialog::kAllowAskForNote, c.option));
    control::script("session_get_audit_server_sync", Answer{c.server});
    control::script("session_get_audit_guid", Answer{c.guid});
    control::script("session_get_last_audit_note", Answer{c.lastNote});
    control::script("will_session_close_close_session", Answer{c.closesSession});
    // Counted anew in each round, since the closing calls of earlier rounds stay in the record.
    const size_t before = control::callsOf("will_session_close_close_session").size();
    EXPECT_EQ(dialog::allowAskForNoteAtEndOfConnection(ffi, false), c.asked);
    EXPECT_EQ(control::callsOf("will_session_close_close_session").size(), before) << "asked only when closing";
    EXPECT_EQ(dialog::allowAskForNoteAtEndOfConnection(ffi, true), c.askedWhenClosing);
  }
  // A null session is accepted and gives no note.
  EXPECT_FALSE(dialog::allowAskForNoteAtEndOfConnection(nullptr, false));
}

TEST_F(NoteDialogsTest, OkPutsTheNoteWithTheAccountsTokenAndLogsNoToken) {
  ScriptedHttpServer server({{200, "{}"}});
  allowNote(server.url(""));
  UiLog log;
  openClosingNote();
  writeNote("first line");
  // Sent to the field itself, which must keep the key for its own text instead of passing it on to
  // the dialog as a submit.
  QTest::keyClick(note(), Qt::Key_Return);
  QTest::keyClicks(note(), "second");
  EXPECT_EQ(note()->toPlainText(), "first line\nsecond") << "Enter in the note is a line break";
  ASSERT_NE(top(), nullptr) << "and does not submit";
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return !tabOpen(); })) << "OK does not cancel the closing";
  ASSERT_EQ(server.requests.size(), 1u);
  const ScriptedHttpServer::Request& request = server.requests[0];
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.path, "/api/audit");
  EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  // Parsed before comparing, so key order and spacing do not matter, while the line break must
  // have survived the encoding.
  EXPECT_EQ(nlohmann::json::parse(request.body), (nlohmann::json{{"guid", "guid-1"}, {"note", "first line\nsecond"}}));
  EXPECT_TRUE(log.contains("Successfully updated audit note for GUID: guid-1"));
  EXPECT_FALSE(log.contains(kToken));
  // OK stores the state of the dialog's box, which was left ticked, so the option keeps its value.
  EXPECT_EQ(allowOption(), "Y");
}

TEST_F(NoteDialogsTest, AFailedRequestIsOnlyLogged) {
  ScriptedHttpServer server({{500, "broken"}});
  allowNote(server.url(""));
  UiLog log;
  openClosingNote();
  writeNote("n");
  press(qtr("OK"));
  // The closing goes on after a status 500; the answer's status and body end up in the log.
  ASSERT_TRUE(waitFor([&] { return !tabOpen(); }));
  EXPECT_TRUE(log.contains("Failed to update audit note. Status: 500, Body: broken"));
}

TEST_F(NoteDialogsTest, ASilentServerIsGivenUpAfter6sOnTheClock) {
  // In place before the request starts, so that its time limit runs on this clock and passes only
  // through advance.
  engine::ManualClock clock;
  // Records the request but gives no answer, which leaves the time limit as the way out.
  ScriptedHttpServer server(ScriptedHttpServer::Silent{});
  allowNote(server.url(""));
  UiLog log;
  openClosingNote();
  writeNote("n");
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
  EXPECT_FALSE(button(qtr("OK"))->isEnabled()) << "OK waits while the request runs";
  press(qtr("OK"));
  // 5900 ms stay below the limit and the 200 ms added later make 6100, just past it, so the limit
  // is held between these two values.
  clock.advance(std::chrono::milliseconds(5900));
  test_support::pumpFor(std::chrono::milliseconds(10));
  EXPECT_TRUE(tabOpen());
  EXPECT_FALSE(log.contains("updateAuditNoteByGuid timeout after 6s"));
  clock.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(waitFor([&] { return log.contains("updateAuditNoteByGuid timeout after 6s"); }));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
  EXPECT_EQ(server.requests.size(), 1u) << "a second OK while submitting does nothing";
}

TEST_F(NoteDialogsTest, AWindowClosedWhileTheRequestIsHeldEndsQuietly) {
  engine::ManualClock clock;
  ScriptedHttpServer server(ScriptedHttpServer::Silent{});
  allowNote(server.url(""));
  UiLog log;
  openClosingNote();
  writeNote("n");
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
  // Lets go of the test's own hold on the session and the tabs, so that the fixture does not keep
  // them alive when the window goes while the request is unanswered.
  ffi.reset();
  tabs.reset();
  closeWindow();
  // One second past the limit: a time limit that outlived the window would run out now and leave
  // its line in the log.
  clock.advance(std::chrono::seconds(7));
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(log.contains("updateAuditNoteByGuid timeout"));
  EXPECT_FALSE(log.contains("audit note. Status"));
}

TEST_F(NoteDialogsTest, EmptyNoteOrEmptyApiServerSendNothingButTheChoiceIsStored) {
  ScriptedHttpServer server({{200, "{}"}});
  allowNote(server.url(""));
  openClosingNote();
  ASSERT_NE(top()->findChild<QCheckBox*>(), nullptr);
  // The box starts ticked, because allowNote turned the option on, so one click turns it off.
  top()->findChild<QCheckBox*>()->click();
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return !tabOpen(); }));
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(allowOption(), "") << "off is the empty text";

  // The first half closed the tab, so a new one is needed. Calling allowNote again also turns the
  // option back on, without which the note would not open.
  tabs->add({.key = "123", .label = "123"});
  allowNote("");
  UiLog log;
  openClosingNote();
  // There is text this time, so the empty API server is the one reason left for sending nothing.
  writeNote("kept");
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return !tabOpen(); }));
  EXPECT_TRUE(log.contains("API server is empty, cannot update audit note"));
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(NoteDialogsTest, CancelStoresNothingAndKeepsTheTab) {
  allowNote();
  openClosingNote();
  // The click alone must not reach the option, since the choice is stored by OK; after Esc it
  // still reads "Y".
  top()->findChild<QCheckBox*>()->click();
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  EXPECT_TRUE(tabOpen());
  EXPECT_EQ(allowOption(), "Y");
}

TEST_F(NoteDialogsTest, RelayHint2AnswersAndReconnects) {
  allowNote();
  applyPeerInfo(*ffi, peerInfo(R"([{"x":0,"y":0,"width":800,"height":600}])"));
  struct Case {
    std::string action;
    std::optional<bool> forcedRelay;  // none: no reconnect
  };
  const std::vector<Case> cases = {{"Retry", false}, {"Connect via relay", true}, {"Esc", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The reconnects of earlier rounds stay in the record, so each round compares with this count.
    const size_t before = argsOf("session_reconnect").size();
    msgbox("relay-hint2", "Connection Error", "Failed");
    ASSERT_TRUE(waitFor([&] { return note() != nullptr; }));
    EXPECT_EQ(dialogButtons(), (QStringList{qtr("OK"), qtr("Retry"), qtr("Connect via relay")}));
    if (c.action == "Esc") {
      key(Qt::Key_Escape);
    } else {
      press(qtr(c.action));
    }
    ASSERT_TRUE(waitFor([&] { return note() == nullptr; }));
    if (c.forcedRelay) EXPECT_TRUE(waitFor([&] { return argsOf("session_reconnect").size() > before; }));
    // Leaves time for a second reconnect, or for one after Esc, to show up before the exact count
    // is compared.
    test_support::pumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(tabOpen()) << "the session goes on";
    const std::vector<nlohmann::json> reconnects = argsOf("session_reconnect");
    if (c.forcedRelay) {
      ASSERT_EQ(reconnects.size(), before + 1);
      // Element 1 of the arguments is the relay flag: false for Retry, true for the relay button.
      EXPECT_EQ(reconnects.back()[1], *c.forcedRelay);
    } else {
      EXPECT_EQ(reconnects.size(), before);
    }
    // Clears whatever the reconnect has opened, so that the next hint does not meet it.
    dialogs().dismissAll();
  }
}

TEST_F(NoteDialogsTest, AConnectionErrorWithoutRetryAsksForTheNoteThenClosesTheTab) {
  allowNote();
  // With this answer a check made for closing would refuse the note. That it opens all the same
  // shows that the error box asks without that check.
  control::script("will_session_close_close_session", Answer{false});
  msgbox("error", "Connection Error", "Reset");
  ASSERT_TRUE(waitFor([&] { return note() != nullptr; })) << "not about closing this window";
  EXPECT_EQ(dialogButtons(), QStringList{qtr("OK")});
  EXPECT_TRUE(shows(qtr("Reset")));
  press(qtr("OK"));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
}

TEST_F(NoteDialogsTest, ARetryingConnectionErrorAsksForTheNoteOnOkAndStopsRetrying) {
  engine::ManualClock clock;
  allowNote();
  // The last argument marks the error as one that is retried. The box with its retry then comes
  // first and the note only after OK, unlike in the test above.
  msgbox("error", "Connection Error", "Reset", true);
  ASSERT_TRUE(waitFor([&] { return button(qtr("OK")) != nullptr; }));
  EXPECT_EQ(note(), nullptr) << "the box with its retry first";
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return note() != nullptr; }));
  const size_t reconnects = argsOf("session_reconnect").size();
  // Time moves only by this step, so a retry timer that OK had left running could fire now and add
  // a reconnect to the count.
  clock.advance(std::chrono::seconds(2));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(argsOf("session_reconnect").size(), reconnects) << "the retry timer is gone";
  press(qtr("OK"));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
}

TEST_F(NoteDialogsTest, WithoutTheNoteAPageAsksThePlainCloseQuestion) {
  // The option has not been turned on here, so the rules refuse the note and the plain question
  // takes its place.
  clientClose();
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Are you sure to close the connection?")); }));
  EXPECT_EQ(note(), nullptr);
  // Cancel is tried first because it keeps the tab; after OK there would be nothing left to ask
  // about.
  press(qtr("Cancel"));
  ASSERT_TRUE(waitFor([&] { return entries().empty(); }));
  EXPECT_TRUE(tabOpen());
  clientClose();
  ASSERT_TRUE(waitFor([&] { return shows(qtr("Are you sure to close the connection?")); }));
  press(qtr("OK"));
  EXPECT_TRUE(waitFor([&] { return !tabOpen(); }));
}

TEST_F(NoteDialogsTest, TheToolbarsNoteIsPrefilledAndSent) {
  // Gives the session a note for the dialog to start from. It is also the first of the two calls
  // counted below.
  run(bind().sessionSendNote(ffi->sessionId, "earlier"));
  engine::spawn(dialog::showAuditDialog(ffi));
  ASSERT_TRUE(waitFor([&] { return note() != nullptr; }));
  EXPECT_EQ(note()->toPlainText(), "earlier");
  writeNote(" and more");
  press(qtr("OK"));
  ASSERT_TRUE(waitFor([&] { return argsOf("session_send_note").size() == 2; }));
  // The whole text is sent again, the earlier part included, not just what was added.
  EXPECT_EQ(sent("session_send_note").back(), nlohmann::json{"earlier and more"});
  EXPECT_TRUE(entries().empty());
}

}  // namespace

namespace {

// The end-of-connection field shows its hint as a text and counts what is typed against its 256 characters.
TEST_F(NoteDialogsTest, TheNoteFieldShowsItsHintTextAndCountsTowardsItsLimit) {
  allowNote();
  openClosingNote();
  EXPECT_EQ(note()->placeholderText().toStdString(), common::translate(window(), "input note here"));
  // The check above would also pass if translate gave the key back unchanged; this one rules that
  // out.
  EXPECT_NE(note()->placeholderText().toStdString(), "input note here") << "the key itself";
  auto counter = top()->findChild<QLabel*>("noteCounter");
  ASSERT_NE(counter, nullptr);
  // Asks whether the counter would show along with the field, so the result does not depend on the
  // window being on screen.
  EXPECT_TRUE(counter->isVisibleTo(note()));
  EXPECT_EQ(counter->text(), "0/256");
  writeNote("hello");
  EXPECT_EQ(counter->text(), "5/256");
  // 5 and 300 would make 305, so only 251 of the new characters fit and the rest are dropped.
  writeNote(QString(300, 'x'));
  EXPECT_EQ(note()->toPlainText().size(), 256);
  EXPECT_EQ(counter->text(), "256/256");
}

// A paste that goes past 256 characters loses its own end, never half an emoji nor the text after the cursor.
TEST_F(NoteDialogsTest, APastePastTheLimitIsCutAtItsEndByWholeCharacters) {
  const QString smile = QString::fromUtf8("\U0001F600");
  struct Case {
    std::string name;
    QString typed;
    bool cursorAtStart;
    QString pasted, shown;
    // The cursor after the paste in UTF-16 units, where an emoji takes two, while the counter
    // takes it as one character.
    int cursor;
  };
  // In the first case 254 characters leave room for two of the three emoji: 256 characters, with
  // the cursor at 254 + 4 = 258. In the second, 250 leave room for six of the ten digits, so
  // "012345" goes in and the cursor stands at 6. In the third, 255 leave room for one emoji, which
  // ends at 257.
  const std::vector<Case> cases = {
      {"emoji at the end", QString(254, 'x'), false, smile + smile + smile, QString(254, 'x') + smile + smile, 258},
      {"before what was typed", QString(250, 'x'), true, "0123456789", "012345" + QString(250, 'x'), 6},
      {"an emoji that fits exactly", QString(255, 'x'), false, smile, QString(255, 'x') + smile, 257},
  };
  allowNote();
  openClosingNote();
  for (const Case& c : cases) {
    // All cases share one open note, so each has to empty it before typing its own text.
    note()->clear();
    writeNote(c.typed);
    // Puts the cursor before the typed text, so that the cut has to fall on the end of the paste
    // and not on the end of the field.
    if (c.cursorAtStart) QTest::keyClick(note(), Qt::Key_Home, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(note(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(note()->toPlainText(), c.shown) << c.name;
    EXPECT_EQ(note()->textCursor().position(), c.cursor) << c.name;
    EXPECT_EQ(top()->findChild<QLabel*>("noteCounter")->text(), "256/256") << c.name;
  }
}

}  // namespace
