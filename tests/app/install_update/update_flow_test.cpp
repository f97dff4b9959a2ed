/*
 * Takes an update from the release page address to the install request, with the package really
 * fetched from a local server. The core names the file and downloads it while the progress bar
 * polls for its share; preparation then leads to a count-down box or to an error dialog. Polls and
 * count-downs follow a manual clock, so they move when a test advances it, while answers and
 * server threads need the event loop pumped in real time. The tests judge the result by the calls
 * recorded at the core, the texts in the window and the files on disk.
 */
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "core_answers.h"
#include "desktop/widgets/update_progress.h"
#include "engine/manual_clock.h"
#include "macos/security/code_signature.h"
#include "package_server.h"
#include "qt_test_support.h"
#include "support/screenshot.h"
#include "toolkit_fixture.h"

namespace update_test {
namespace {

using namespace toolkit_test;
using namespace std::chrono_literals;
using kestrio::standin::Answer;
using Delivery = PackageServer::Delivery;

constexpr const char* kVersion = "1.3.0";
constexpr const char* kFile = "Norvane-1.3.0.dmg";
// The release page /releases/tag/1.3.0 leads here: tag becomes download and the file name is added
// at the end.
constexpr const char* kPackagePath = "/releases/download/1.3.0/Norvane-1.3.0.dmg";

class UpdateFlowTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Files left by an earlier test would spoil the checks that the folder is empty.
    std::filesystem::remove_all(control::updatesFolder());
    window = makeWindow();
    control::setUpdatePackage(kVersion, kFile);
  }
  void TearDown() override {
    // The window goes before the base fixture is torn down and while the server and the clock,
    // which are members, still exist.
    window.reset();
    ToolkitTest::TearDown();
  }
  engine::Engine& engine() { return window->engine(); }
  std::string tr(const std::string& key) { return common::translate(engine(), key); }
  std::string releasePage() { return server.url("/releases/tag/1.3.0"); }
  std::string packageUrl() { return server.url(kPackagePath); }
  // Returning from here does not mean the download runs. Tests that need a running one call
  // awaitPolling next.
  void start() {
    update_progress::handleUpdate(engine(), releasePage());
    settle();
  }
  // The bar of the open progress dialog (a dismissed one is hidden until it is deleted); it has no meta
  // object of its own, so it is told apart by its C++ type.
  update_progress::UpdateProgress* bar() {
    for (QWidget* w : window->view()->findChildren<QWidget*>()) {
      auto b = dynamic_cast<update_progress::UpdateProgress*>(w);
      if (b && b->isVisible()) return b;
    }
    return nullptr;
  }
  bool showsLabel(const std::string& text) {
    return findByText<QLabel>(window->view(), QString::fromStdString(text)) != nullptr;
  }
  QPushButton* button(const std::string& key) {
    return findByText<QPushButton>(window->view(), QString::fromStdString(tr(key)));
  }
  // What the window shows, for failure messages.
  std::string shownTexts() {
    std::string all;
    for (QLabel* label : window->view()->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) all += "[" + label->text().toStdString() + "] ";
    }
    for (const std::string& text : visibleButtonTexts(window->view())) all += "<" + text + "> ";
    return all;
  }
  bool showsErrorDialog() { return showsLabel(tr("download-new-version-failed-tip")); }
  // The values sent with main_set_common under key.
  std::vector<std::string> sent(const std::string& key) {
    std::vector<std::string> values;
    for (const auto& call : control::callsOf("main_set_common")) {
      if (call.args[0].value == key) values.push_back(call.args[1].value.get<std::string>());
    }
    return values;
  }
  size_t polls() {
    size_t count = 0;
    for (const auto& call : control::callsOf("main_get_common_sync")) {
      // The same call also asks for the file name with "download-file-1.3.0", so only keys that
      // begin with the polling prefix are counted.
      if (call.args[0].value.get<std::string>().rfind("download-data-", 0) == 0) ++count;
    }
    return count;
  }
  // Lets the core answer and the 300 ms poll run until done holds (bounded).
  bool runUntil(const std::function<bool()>& done) {
    // The condition is tested before the clock moves as well as after, so time stops at the first
    // moment it holds. A further step would already eat into a count-down that has just appeared.
    // The 10 seconds are real time, not clock time.
    return test_support::pumpUntil([&] {
      if (done()) return true;
      clock.advance(300ms);
      return done();
    }, 10s);
  }
  // The download has started: the core gave its id and the bar polls.
  void awaitPolling() { ASSERT_TRUE(runUntil([this] { return bar() && bar()->polling(); })); }
  // The button reads "OK (5s)", so it is matched by its beginning. An empty result means that no
  // such button is visible, which the tests take as no install box.
  std::string countDownText() {
    QPushButton* ok = nullptr;
    for (auto b : window->view()->findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text().startsWith(QString::fromStdString(tr("OK")))) ok = b;
    }
    return ok ? ok->text().toStdString() : "";
  }

  void expectRetryableFailure(const std::string& logged);
  void expectRefusedPackage(const std::string& package, const std::string& logged);

  PackageServer server;
  std::unique_ptr<ToolkitWindow> window;
  engine::ManualClock clock;
};

TEST_F(UpdateFlowTest, ASignedPackageIsDownloadedPreparedAndInstalledWhenTheCountDownRunsOut) {
  const std::string package = signedPackage(std::string(200000, 'p'), macos::security::kDefaultIdentity);
  server.serve(kPackagePath, package);
  start();
  ASSERT_EQ(control::callsOf("main_get_common_sync").at(0).args[0].value, "download-file-1.3.0");
  EXPECT_TRUE(showsLabel(tr("Downloading {Norvane}")));
  ASSERT_TRUE(runUntil([this] { return !countDownText().empty(); }));
  // Comparing the whole list also shows that the package was fetched with one request.
  EXPECT_EQ(server.requested(), std::vector<std::string>{kPackagePath});
  EXPECT_EQ(sent("download-new-version"), std::vector<std::string>{packageUrl()});
  EXPECT_EQ(sent("remove-downloader").size(), 1u);
  EXPECT_EQ(sent("extract-update-dmg"), std::vector<std::string>{packageUrl()});
  EXPECT_EQ(control::preparedPackages(), std::vector<std::string>{packageUrl()});
  std::ifstream stored(std::filesystem::path(control::updatesFolder()) / kFile, std::ios::binary);
  // The stored file must match byte for byte, including the signature record at its end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), package);
  EXPECT_FALSE(bar()) << "the install box closed the progress dialog";
  EXPECT_TRUE(showsLabel(tr("{Norvane} Update")));

  const std::string ok = tr("OK");
  // The count goes through six values, 5 to 0, and nothing may be installed while any of them is
  // shown. The sixth second, spent on "0s", is the one that sends update-me.
  for (int left = 5; left >= 0; --left) {
    EXPECT_EQ(countDownText(), ok + " (" + std::to_string(left) + "s)");
    EXPECT_TRUE(sent("update-me").empty());
    clock.advance(1s);
    settle();
  }
  EXPECT_EQ(sent("update-me"), std::vector<std::string>{packageUrl()});
  EXPECT_EQ(control::installRequests(), std::vector<std::string>{packageUrl()});
  EXPECT_TRUE(countDownText().empty());
}

TEST_F(UpdateFlowTest, TheBarShowsTheDownloadedShareAndTheDialogFollowsThePreparation) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  // The server reports this from its own thread, so it is waited for in real time without moving
  // the clock.
  ASSERT_TRUE(test_support::pumpUntil([this] { return server.holding(); }, 5s));
  // The held half may reach the core in pieces: the bar stops at its share once all of it arrived.
  ASSERT_TRUE(runUntil([this] { return bar() && bar()->value().value_or(0) >= 0.5; })) << shownTexts();
  // The server holds back 50000 of 100000 bytes, so the share cannot pass 0.5 and the exact
  // comparison is stable.
  EXPECT_DOUBLE_EQ(*bar()->value(), 0.5);
  ASSERT_TRUE(button("Cancel"));

  // A held download does not reach preparation by itself, so the flag is set by hand to see how
  // the dialog follows it in both directions.
  update_progress::isExtracting(engine()).set(true);
  settle();
  EXPECT_TRUE(showsLabel(tr("Preparing for installation ...")));
  EXPECT_FALSE(button("Cancel")) << "no Cancel while the package is prepared";
  EXPECT_FALSE(bar()->value()) << "indeterminate";
  update_progress::isExtracting(engine()).set(false);
  settle();
  EXPECT_TRUE(button("Cancel"));
}

TEST_F(UpdateFlowTest, CancelStopsTheDownloadAndClosesOnceTheCoreForgotIt) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  ASSERT_TRUE(test_support::pumpUntil([this] { return server.holding(); }, 5s));
  click(button("Cancel"));
  ASSERT_TRUE(test_support::pumpUntil([this] { return !sent("cancel-downloader").empty(); }));
  core_answers::awaitCoreAnswers(engine());  // the cancel is answered: the checks wait on the clock
  // The count is taken once the cancel has been answered, so any later increase would come from a
  // bar that is still polling.
  const size_t pollsAtCancel = polls();
  EXPECT_TRUE(bar()) << "open while the core is asked";
  int waited = 0;
  while (bar() && waited < 10) {
    clock.advance(300ms);
    // The condition is never true, so this pumps for the full 50 ms and gives the answer to the
    // check time to arrive before bar() is looked at again.
    test_support::pumpUntil([] { return false; }, 50ms);
    ++waited;
  }
  EXPECT_FALSE(bar());
  EXPECT_EQ(waited, 1) << "the first check finds the downloader gone";
  EXPECT_EQ(polls(), pollsAtCancel) << "the bar stopped polling";
  // The checks use the asynchronous call, not the polling one, and ask about the same download id
  // that was cancelled.
  EXPECT_EQ(control::callsOf("main_get_common").back().args[0].value, "download-data-" + sent("cancel-downloader")[0]);
  // The held response is let go before the folder is looked at, so the download is not left
  // waiting for its second half.
  server.release();
  EXPECT_TRUE(test_support::pumpUntil([] { return std::filesystem::is_empty(control::updatesFolder()); }, 5s))
      << "the partial file is removed";
  EXPECT_TRUE(sent("extract-update-dmg").empty());
}

TEST_F(UpdateFlowTest, CancelWaitsAtMostTenChecks) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  // The scripted answer keeps reporting a download at 50000 of 100000 bytes, so each check finds
  // it still there and the dialog has to give up by count.
  control::script("main_get_common", Answer{"{\"total_size\":100000,\"downloaded_size\":50000}"});
  click(button("Cancel"));
  ASSERT_TRUE(test_support::pumpUntil([this] { return !sent("cancel-downloader").empty(); }));
  core_answers::awaitCoreAnswers(engine());  // the cancel is answered: the checks wait on the clock
  int waited = 0;
  // The bound of 20 lies above the expected 10, so a dialog that closes late shows up as a wrong
  // number instead of an endless loop.
  while (bar() && waited < 20) {
    clock.advance(300ms);
    test_support::pumpUntil([] { return false; }, 30ms);
    ++waited;
  }
  EXPECT_FALSE(bar());
  EXPECT_EQ(waited, 10);
  EXPECT_EQ(control::callsOf("main_get_common").size(), 10u);
}

// A download that fails shows the error dialog; Retry starts the flow again.
void UpdateFlowTest::expectRetryableFailure(const std::string& logged) {
  // The log has to exist before the flow starts, or the message would be missed.
  test_support::UiLog log;
  start();
  ASSERT_TRUE(runUntil([this] { return showsErrorDialog(); })) << shownTexts();
  EXPECT_TRUE(log.contains(logged));
  EXPECT_FALSE(bar());
  EXPECT_TRUE(showsLabel(tr("Error")));
  EXPECT_TRUE(button("Download"));
  EXPECT_TRUE(button("Close"));
  ASSERT_TRUE(button("Retry"));
  EXPECT_TRUE(sent("extract-update-dmg").empty());
  click(button("Retry"));
  // The old dialog must be gone and a new bar open straight after the click. The second download
  // request reaches the core later and is waited for.
  EXPECT_FALSE(showsErrorDialog());
  EXPECT_TRUE(bar()) << "Retry starts again";
  EXPECT_TRUE(test_support::pumpUntil([this] { return sent("download-new-version").size() == 2; }));
}

TEST_F(UpdateFlowTest, AZeroSizeFileShowsTheErrorDialogWithRetry) {
  server.serve(kPackagePath, "");
  expectRetryableFailure("Download new version error: The download file size is 0.");
}

TEST_F(UpdateFlowTest, ATruncatedResponseShowsTheErrorDialogWithRetry) {
  // The server announces 10000 bytes, sends 5000 and closes.
  server.serve(kPackagePath, std::string(10000, 't'), Delivery::truncated);
  expectRetryableFailure("Download new version error: partial message");
}

TEST_F(UpdateFlowTest, AMissingPackageShowsTheErrorDialogWithRetry) {
  // Nothing is served under the path, so the server answers 404.
  expectRetryableFailure("Download new version error: HTTP status 404");
}

TEST_F(UpdateFlowTest, OnlyTheFourthUnreadableProgressAnswerEndsTheDownload) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  test_support::UiLog log;
  // Four of these are unreadable, with a readable one at index 2. The error dialog is due at index
  // 4, the fourth unreadable answer, so the good one in between does not start the count afresh.
  const std::vector<std::string> answers = {"{broken", "[1]", "{\"total_size\":100000,\"downloaded_size\":10}", "",
                                            "{\"downloaded_size\":\"x\"}"};
  for (size_t i = 0; i < answers.size(); ++i) {
    control::script("main_get_common_sync", Answer{answers[i]});
    // One step of 300 ms is one poll, so each scripted answer is used for one turn of the loop.
    clock.advance(300ms);
    settle();
    const bool last = i + 1 == answers.size();
    EXPECT_EQ(showsErrorDialog(), last) << i;
  }
  EXPECT_EQ(bar(), nullptr);
  EXPECT_EQ(log.count("Failed to get download data " + packageUrl() + ", error "), 4);
  EXPECT_TRUE(button("Retry"));
}

// The package is downloaded but not prepared: the error dialog offers no Retry and nothing is installed.
void UpdateFlowTest::expectRefusedPackage(const std::string& package, const std::string& logged) {
  server.serve(kPackagePath, package);
  test_support::UiLog log;
  start();
  ASSERT_TRUE(runUntil([this] { return showsErrorDialog(); })) << shownTexts();
  EXPECT_TRUE(log.contains("Extract new version error: "));
  EXPECT_TRUE(log.contains(logged));
  // The request to prepare was made, so the refusal comes from the preparation and not from the
  // download.
  EXPECT_EQ(sent("extract-update-dmg").size(), 1u);
  EXPECT_TRUE(button("Download"));
  EXPECT_TRUE(button("Close"));
  EXPECT_FALSE(button("Retry"));
  EXPECT_FALSE(update_progress::isExtracting(engine()).get());
  // Eight seconds are more than the six a count-down needs to run out, so an install box that had
  // started by mistake would have sent update-me by now.
  for (int i = 0; i < 8; ++i) clock.advance(1s);
  settle();
  EXPECT_TRUE(sent("update-me").empty());
  EXPECT_TRUE(control::preparedPackages().empty());
  EXPECT_TRUE(std::filesystem::is_empty(control::updatesFolder())) << "a refused package is deleted";
  click(button("Close"));
  EXPECT_FALSE(showsErrorDialog());
}

TEST_F(UpdateFlowTest, AnUnsignedPackageIsNeverInstalled) {
  expectRefusedPackage(std::string(5000, 'u'), "not signed at all");
}

TEST_F(UpdateFlowTest, APackageOfAnotherSignerIsNeverInstalled) {
  expectRefusedPackage(signedPackage("x", "Developer ID Application: Someone Else (XXXXXXXXXX)"),
                       "signed by another identity");
}

TEST_F(UpdateFlowTest, APackageIsNeverInstalledWhenTheRunningProgramHasAnotherSigner) {
  // The package carries the default identity, which passes in the first test. It is refused here
  // because the signer is compared with that of the running program, not with a fixed name.
  control::setRunningProgramIdentity("Developer ID Application: Norvane Test (TEST000001)");
  expectRefusedPackage(signedPackage("x", macos::security::kDefaultIdentity), "signed by another identity");
}

TEST_F(UpdateFlowTest, AMissingPackageNameShowsTheCoresMessageWithTheReleaseLink) {
  // The fixture has a package for 1.3.0 only, so the core answers with a message instead of a file
  // name. The flow ends there, and neither the core's downloader nor the server is asked for
  // anything.
  update_progress::handleUpdate(engine(), server.url("/releases/tag/9.9.9"));
  settle();
  EXPECT_TRUE(showsLabel("No package of version 9.9.9 for this platform")) << shownTexts();
  EXPECT_TRUE(button("JumpLink"));
  EXPECT_TRUE(button("Close"));
  EXPECT_FALSE(bar());
  EXPECT_TRUE(sent("download-new-version").empty());
  EXPECT_TRUE(server.requested().empty());
}

TEST_F(UpdateFlowTest, ADownloadThatDoesNotStartShowsTheErrorDialog) {
  // With this scripted answer the request to download starts nothing, so the outcome can be pushed
  // as an event by hand.
  control::script("main_set_common", Answer{nullptr});
  struct Case {
    std::string event;
    std::string logged;
  };
  // The error text of the event is logged when there is one. Without it the whole event is logged,
  // so the message is not left blank.
  const std::vector<Case> cases = {
      {R"({"name":"download-new-version","error":"no route"})", "Download new version error: no route"},
      {R"({"name":"download-new-version"})", R"(Download new version error: {"name":"download-new-version"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    test_support::UiLog log;
    start();
    // The bar has to be open before the event is pushed, since it is the one that handles it.
    ASSERT_TRUE(bar());
    EXPECT_EQ(control::pushGlobalEvent("main", c.event), 1u);
    ASSERT_TRUE(test_support::pumpUntil([this] { return showsErrorDialog(); }));
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_TRUE(button("Retry"));
    // Closing the dialog lets the next case start without an error dialog left over from this one.
    click(button("Close"));
  }
}

TEST_F(UpdateFlowTest, TheBarGivesUpItsHandlersAndPollWhenItGoes) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  auto& manager = common::windowDialogManager(engine());
  manager.dismissAll();
  // A dismissed dialog is hidden first and deleted later. Running the deferred deletion now makes
  // sure the bar is destroyed, not just invisible, before the polls are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(bar());
  const size_t before = polls();
  // These 1500 ms would be five polls if the timer were still running.
  for (int i = 0; i < 5; ++i) clock.advance(300ms);
  settle();
  EXPECT_EQ(polls(), before);
  // A handler left behind could react to this event by opening the count-down box.
  EXPECT_EQ(control::pushGlobalEvent("main", R"({"name":"extract-update-dmg","err":""})"), 1u);
  settle();
  EXPECT_TRUE(countDownText().empty()) << "no handler is left for the event";
}

// The progress dialog half-way through a served download, for people to look at: build/screens/update-progress.png.
TEST_F(UpdateFlowTest, ScreenOfTheProgressDialog) {
  server.serve(kPackagePath, std::string(100000, 'h'), Delivery::held);
  start();
  awaitPolling();
  // An empty optional compares as less than 0.0, so this also waits while the bar has no share to
  // show yet.
  ASSERT_TRUE(runUntil([this] { return bar() && bar()->value() > 0.0; }));
  window->view()->repaint();
  settle();
  norvane_test::saveScreen(*window->view(), "update-progress");
}

TEST(UpdateAddress, TagBecomesDownload) {
  EXPECT_EQ(update_progress::downloadAddress("https://example.com/releases/tag/1.3.0"),
            "https://example.com/releases/download/1.3.0");
  // Each tag segment in the path is replaced, not just the last one before the version.
  EXPECT_EQ(update_progress::downloadAddress("https://h/tag/x/releases/tag/2.0"), "https://h/download/x/releases/download/2.0");
}

}  // namespace
}  // namespace update_test
