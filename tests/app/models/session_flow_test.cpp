// A session against the simulated peer, the audit GUID query against a loopback HTTP server, and the print
// and screenshot prompts driven by their buttons.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <map>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "common/dialog_manager.h"
#include "common/shared_state.h"
#include "engine/manual_clock.h"
#include "libkestrio/simulated_peer.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "models/printer_model.h"
#include "generated_plugin_registrant.h"
#include "scripted_http_server.h"
#include "session_events_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

TEST_F(SessionEventsTest, ASessionAgainstTheSimulatedPeerShowsItsDisplay) {
  kestrio::standin::control::simulatePeer({.framesPerSecond = 60});
  shared_state::initSharedStates(window(), "123");
  shared_state::ConnectionTypeState::init(window(), "123");
  auto ffi = startedSession();
  const models::PeerInfo* pi = nullptr;
  // The peer info is fetched anew on every pass, so the pointer used below is the one from the
  // pass that succeeded. Waiting for a sent size as well makes the index into sizesSent() below
  // valid.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    pi = ffi->ffiModel->pi.get();
    return pi->infoReceived.get() && !sizesSent().empty();
  }, 3s));
  ASSERT_EQ(pi->displays.size(), 1u);
  EXPECT_EQ(pi->displays.at(0).width, 1920);
  EXPECT_EQ(pi->displays.at(0).height, 1080);
  EXPECT_EQ(sizesSent()[0], (nlohmann::json{uuidText(ffi->sessionId), 0, 1920, 1080}));
  EXPECT_TRUE(test_support::pumpUntil([&] { return shared_state::ConnectionTypeState::find(window(), "123").isValid(); }));
  EXPECT_TRUE(shared_state::KeyboardEnabledState.find(window(), "123").get());

  std::vector<QImage> pictures;
  auto subscription = ffi->imageModel->listen([&] {
    // Stopping at two pictures keeps the equality in the wait below true even if several frames
    // arrive during one pump. The vector is declared before the subscription, so it outlives the
    // listener that writes to it.
    if (pictures.size() < 2 && ffi->imageModel->image()) pictures.push_back(*ffi->imageModel->image());
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return pictures.size() == 2; }, 3s));
  EXPECT_EQ(pictures[0].size(), QSize(1920, 1080));
  // Two differing pictures show that new frame content reaches the image model, not one frame
  // announced twice.
  EXPECT_NE(pictures[0], pictures[1]);
  run(ffi->close());
}

// Scripts the core's answers that the audit query depends on, then runs the query to its end.
// Tests that must stop between two attempts call script() alone and start the query themselves.
class AuditQueryTest : public SessionEventsTest {
 protected:
  void script(const std::string& server, bool notes = true) {
    control::script("session_get_audit_server_sync", Answer{server});
    control::script("session_get_audit_guid", Answer{""});
    // The space, ampersand and hash are deliberate: left unencoded, the ampersand would begin
    // another parameter and the hash would cut off the rest of the query.
    control::script("session_get_conn_session_id", Answer{"7 & #x"});
    run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-ask-for-note", notes ? "Y" : ""));
    // On the UI client: the core route would poll on the manual clock, which these tests move by hand.
    run(models::platformFFI(window()).ffiBind().mainSetLocalOption("enable-ui-http-on-core", "N"));
  }
  void query(models::FFI& session, const std::string& server, const std::string& peerId, bool notes = true) {
    script(server, notes);
    // The wait is longer than the default three seconds because the query talks to a real loopback
    // server.
    run(session.ffiModel->_queryAuditGuid(peerId), 10s);
  }
};

TEST_F(AuditQueryTest, AnEmptyGuidIsAskedAgainAfterASecondAndEncodedValuesStayOneParameter) {
  ScriptedHttpServer server({{200, R"("")"}, {200, R"("guid-1")"}});
  auto ffi = startedSession();
  UiLog log;
  engine::ManualClock clock;
  script(server.url("/api/audit"));
  // Timers already waiting are counted first, so that a rise above this number can be taken as the
  // query's own wait between attempts.
  const size_t timers = clock.pending();
  // The session is passed as a parameter, not captured: the coroutine's frame keeps its
  // parameters, while captures would vanish with the temporary lambda at the first suspension.
  auto query = test_support::startTask([](std::shared_ptr<models::FFI> s) -> QCoro::Task<> {
    QCoro::Task<> querying = s->ffiModel->_queryAuditGuid("12 3&x");
    co_await std::move(querying);
  }(ffi));
  ASSERT_TRUE(test_support::pumpUntil([&] { return server.requestLines.size() == 1; }, 5s));
  // The empty answer is read once the second attempt waits on the clock.
  ASSERT_TRUE(test_support::pumpUntil([&] { return clock.pending() > timers; }, 5s))
      << "no wait before the second attempt";
  ASSERT_EQ(server.requestLines.size(), 1u);
  // Both values arrive percent-encoded: "12 3&x" becomes 12%203%26x and "7 & #x" becomes
  // 7%20%26%20%23x, leaving exactly three parameters.
  EXPECT_EQ(server.requestLines[0], "GET /api/audit?id=12%203%26x&session_id=7%20%26%20%23x&conn_type=0 HTTP/1.1");
  // Brackets the delay from both sides: at 999 ms there must still be one request, and one further
  // millisecond completes the second and releases the next attempt. The short pump in between
  // gives an early request time to show up.
  clock.advance(std::chrono::milliseconds(999));
  test_support::pumpFor(20ms);
  EXPECT_EQ(server.requestLines.size(), 1u) << "the second attempt waits a second";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return query->ended; }, 5s));
  EXPECT_EQ(server.requestLines.size(), 2u);
  ASSERT_EQ(argsOf("session_set_audit_guid").size(), 1u);
  // The server's body carries JSON quotes around the value; the core must receive it without them.
  EXPECT_EQ(argsOf("session_set_audit_guid")[0][1], "guid-1");
  EXPECT_TRUE(log.contains("Querying audit GUID, attempt 2/6"));
  EXPECT_TRUE(log.contains("Successfully retrieved audit GUID"));
}

TEST_F(AuditQueryTest, AFailingStatusStopsAfterOneAttempt) {
  ScriptedHttpServer server({{404, "missing"}});
  auto ffi = startedSession();
  UiLog log;
  query(*ffi, server.url("/api/audit"), "123");
  // The query has already run to its end here, so a count of one is final and no retry can follow.
  EXPECT_EQ(server.requestLines.size(), 1u);
  EXPECT_TRUE(log.contains("Failed to query audit GUID. Status: 404, Body: missing"));
  EXPECT_TRUE(argsOf("session_set_audit_guid").empty());
}

TEST_F(AuditQueryTest, NoServerOrNotesOffAskNothing) {
  ScriptedHttpServer server({});
  auto ffi = startedSession();
  query(*ffi, "", "123");
  query(*ffi, server.url("/api/audit"), "123", false);
  // Nothing signals that a request was not made, so the loop runs a little longer to let a late
  // one reach the server before the check.
  test_support::pumpFor(50ms);
  EXPECT_TRUE(server.requestLines.empty());
}

// Drives prompts through their widgets: printers() sets what the core lists, find() reaches a
// named widget in an open dialog, and option() reads what a prompt stored.
class PromptTest : public SessionEventsTest {
 protected:
  void printers(int count) {
    nlohmann::json names = nlohmann::json::array();
    // Names count from zero, so printers(2) scripts "Printer 0" and "Printer 1".
    for (int i = 0; i < count; ++i) names.push_back("Printer " + std::to_string(i));
    control::script("main_get_printer_names", Answer{names.dump()});
  }
  template <typename W>
  W* find(const QString& name) {
    // The first match in the order of entries() wins, so an earlier prompt has to be closed before
    // the same name is looked up in a new one. Null means no entry holds such a widget.
    for (QWidget* entry : entries()) {
      if (auto w = entry->findChild<W*>(name)) return w;
    }
    return nullptr;
  }
  std::string option(const std::string& key) {
    return models::platformFFI(window()).ffiBind().mainGetLocalOption(key);
  }
};

TEST_F(PromptTest, ThePrinterListIsThreeToEightRowsHigh) {
  auto ffi = startedSession();
  // At 30 pixels a row, 1 printer is raised to 3 rows (90), 12 are capped at 8 (240), and 5 lie
  // between the limits and get their own height (150).
  for (auto [count, height] : {std::pair{1, 90}, std::pair{12, 240}, std::pair{5, 150}}) {
    printers(count);
    dispatch(*ffi, {{"name", "printer_request"}, {"id", 1}, {"path", "/job"}});
    auto list = find<QListWidget>("printers");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), height) << count;
    EXPECT_EQ(list->count(), count);
    // Closes this prompt and lets the loop run, so the next round finds its own list instead of
    // this one.
    press(qtr("Cancel"));
    test_support::pumpFor(10ms);
  }
}

// The blocks share one session and one call record, so their order matters: the number of printer
// responses goes from one, stays at one after Cancel, reaches two, and stays there for the job
// without an id.
TEST_F(PromptTest, OkAndCancelStoreWhatTheChecksAsk) {
  printers(2);
  auto ffi = startedSession();
  const nlohmann::json job = {{"name", "printer_request"}, {"id", 4}, {"path", "/spool/4"}};
  {
    SCOPED_TRACE("OK with neither box");
    dispatch(*ffi, job);
    press(qtr("OK"));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_printer_response").empty(); }));
    EXPECT_EQ(argsOf("session_printer_response")[0], (nlohmann::json{uuidText(ffi->sessionId), 4, "/spool/4", ""}));
    test_support::pumpFor(10ms);
    EXPECT_TRUE(argsOf("main_set_local_option").empty()) << "nothing stored";
  }
  {
    SCOPED_TRACE("Cancel with do-not-ask-again");
    dispatch(*ffi, job);
    find<QCheckBox>("dont-ask")->click();
    press(qtr("Cancel"));
    EXPECT_TRUE(test_support::pumpUntil([&] { return option(models::kKeyPrinterIncomingJobAction) == "dismiss"; }));
    // Checked after the stored option has appeared, so Cancel has been handled by then; the one
    // response is still that of the first block.
    EXPECT_EQ(argsOf("session_printer_response").size(), 1u) << "no answer";
  }
  {
    SCOPED_TRACE("OK on the named printer with do-not-ask-again");
    dispatch(*ffi, job);
    find<QRadioButton>("selected")->click();
    test_support::pumpFor(10ms);
    auto list = find<QListWidget>("printers");
    // Emits the list's signal directly instead of simulating a mouse click. Rows count from zero,
    // so item 1 is "Printer 1", the name expected in both the response and the stored option.
    emit list->itemClicked(list->item(1));
    test_support::pumpFor(10ms);
    find<QCheckBox>("dont-ask")->click();
    press(qtr("OK"));
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_printer_response").size() == 2; }));
    EXPECT_EQ(argsOf("session_printer_response")[1][3], "Printer 1");
    EXPECT_TRUE(test_support::pumpUntil([&] { return option(models::kKeyPrinterAllowAutoPrint) == "Y"; }));
    EXPECT_EQ(option(models::kKeyPrinterIncomingJobAction), "selected");
    EXPECT_EQ(option(models::kKeyPrinterSelectedName), "Printer 1");
  }
  {
    SCOPED_TRACE("a job without an id keeps the prompt");
    dispatch(*ffi, {{"name", "printer_request"}, {"path", "/spool/5"}});
    press(qtr("OK"));
    test_support::pumpFor(10ms);
    // The list is still found, so OK left the prompt open, and the count below shows that nothing
    // was sent.
    EXPECT_TRUE(find<QListWidget>("printers"));
    EXPECT_EQ(argsOf("session_printer_response").size(), 2u);
  }
}

TEST_F(PromptTest, TheScreenshotPromptSendsItsActions) {
  auto ffi = startedSession();
  const std::string tag = "custom-nook-nocancel-hasclose-Take screenshot-Take screenshot";
  for (auto [label, action] : {std::pair{"Copy to clipboard", "1"}, std::pair{"Cancel", "2"}}) {
    dispatch(*ffi, {{"name", "screenshot"}});
    ASSERT_TRUE(ffi->dialogManager().existing(tag));
    EXPECT_EQ(topButtons(), (QStringList{qtr("Save as") + "...", qtr("Copy to clipboard"), qtr("Cancel")}));
    press(qtr(label));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_handle_screenshot").empty(); }));
    EXPECT_EQ(argsOf("session_handle_screenshot").back()[1], action);
    EXPECT_FALSE(ffi->dialogManager().existing(tag));
    // Clears the recorded calls; otherwise the next round's wait would be met at once by this
    // round's action.
    control::reset();
  }
  dispatch(*ffi, {{"name", "screenshot"}, {"msg", "No display"}});
  // With a message the dialog goes under a tag built from the session id and that text, and the
  // prompt with the three actions must not open.
  EXPECT_TRUE(ffi->dialogManager().existing(
      common::msgBoxTag(ffi->sessionId, "custom-nook-nocancel-hasclose", "Take screenshot", "No display", "")));
  EXPECT_FALSE(ffi->dialogManager().existing(tag));
}

// Answers the save dialog that opens next with the path, or cancels it for an empty one; answers the name the
// dialog proposed. Fails the test when no dialog opens and holds the answer within the limit.
std::shared_ptr<QString> answerSaveDialog(const QString& path, std::chrono::milliseconds limit = 5s) {
  // Shared with the timer callback, which runs after this function has returned. The caller should
  // read the name only once the dialog has been answered.
  auto proposed = std::make_shared<QString>();
  auto tryAnswer = std::make_shared<std::function<void()>>();
  const QDeadlineTimer deadline(limit);
  *tryAnswer = [path, proposed, deadline, tryAnswer] {
    auto dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto retry = [&] {
      // Tries again every 10 ms until the deadline. After that the failure names whatever is on
      // top, and the dialog is rejected so that it does not stay open.
      if (!deadline.hasExpired()) return engine::singleShot(qApp, 10ms, *tryAnswer);
      QWidget* modal = QApplication::activeModalWidget();
      ADD_FAILURE() << "no save dialog took the answer " << path.toStdString() << "; on top: "
                    << (modal ? modal->metaObject()->className() : "nothing")
                    << (dialog ? " holding " + dialog->selectedFiles().join(",").toStdString() : "");
      if (dialog) dialog->reject();
    };
    // The dialog fills its file name in as it shows: answer once it is up and holds the answer.
    if (!dialog || !dialog->isVisible()) return retry();
    // Taken on the first pass that finds a name, before typing replaces it; later retries leave it
    // alone.
    if (proposed->isEmpty()) *proposed = dialog->selectedFiles().value(0);
    if (path.isEmpty()) return (void)QMetaObject::invokeMethod(dialog, "reject");
    // The name typed into the name box as a user does: selectFile leaves a box that has the focus as it is.
    auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!nameBox) return retry();
    const QFileInfo answer(path);
    // Folder first, then name: only the bare file name is typed, so the dialog resolves it against
    // this directory. Selecting all makes the typing replace the proposed name instead of adding
    // to it.
    dialog->setDirectory(answer.absolutePath());
    nameBox->selectAll();
    QTest::keyClicks(nameBox, answer.fileName());
    // Accepts only when the dialog reports exactly the wanted path; otherwise the whole attempt,
    // typing included, is repeated.
    if (dialog->selectedFiles().value(0) != path) return retry();
    QMetaObject::invokeMethod(dialog, "accept");
  };
  engine::singleShot(qApp, 10ms, *tryAnswer);
  return proposed;
}

TEST_F(PromptTest, SaveAsInASubWindowAsksForAPathAndSendsIt) {
  launcher::RegisterSubWindowPlugins(controller());
  auto ffi = startedSession();
  QTemporaryDir folder;
  for (bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "a path" : "cancelled");
    control::reset();
    dispatch(*ffi, {{"name", "screenshot"}});
    const QString path = folder.filePath("shot.png");
    // Has to be armed before the button is pressed, because the answer comes from a timer that
    // looks for the dialog once it is up.
    const std::shared_ptr<QString> proposed = answerSaveDialog(chosen ? path : QString());
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    press(qtr("Save as") + "...");
    ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_handle_screenshot").empty(); }, 5s));
    // A chosen path is sent as "0:" followed by the path. Leaving the save dialog sends "2", the
    // same action as the prompt's own Cancel button.
    EXPECT_EQ(argsOf("session_handle_screenshot")[0][1], chosen ? "0:" + path.toStdString() : "2");
    const QString name = QFileInfo(*proposed).fileName();
    // The clock is read just before the press, so the name may carry the following second: with
    // 1700000000 read, a stamp of 1700000001 also passes.
    EXPECT_TRUE(name == QString("screenshot_%1.png").arg(seconds) || name == QString("screenshot_%1.png").arg(seconds + 1))
        << name.toStdString();
  }
}

}  // namespace
