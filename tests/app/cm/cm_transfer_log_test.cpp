// The connection manager's transfer log page: the empty card, each action's label, the lines a card shows
// for its state and size, and the switch to another client's log.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "models/global_ffi.h"
#include "common/theme.h"
#include "desktop/pages/file_transfer_log_page.h"
#include "models/cm_file_model.h"
#include "models/job_state.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "cm_fixture.h"
#include "qt_test_support.h"
#include "support/screenshot.h"

namespace cm_test {
namespace {

using models::CmFileAction;
using models::CmFileLog;
using models::JobState;

// Fixture for the tests that build the log page directly, without a client connecting. `open()`
// makes the page and stores it in `page`; the tests then change the log through `model()` and read
// the result back from the page.
class CmTransferLogTest : public CmPageTest {
 protected:
  // The page was built on `window()`, so it goes before the base class takes its own state down. A
  // test that never calls `open()` leaves `page` null, and deleting null does nothing.
  void TearDown() override {
    delete page;
    CmPageTest::TearDown();
  }
  models::CmFileModel& model() { return *models::globalFFI(window()).cmFileModel; }
  // Call it once per test: `page` holds a single pointer, and `TearDown()` deletes only that one.
  // The page gets no parent here, so nothing else in the fixture frees it.
  desktop::FileTransferLogPage* open() {
    page = new desktop::FileTransferLogPage(window());
    page->resize(320, 500);
    page->show();
    return page;
  }
  desktop::FileTransferLogPage* page = nullptr;
};

TEST_F(CmTransferLogTest, AnEmptyLogShowsOnlyTheCard) {
  open();
  EXPECT_EQ(page->currentWidget(), page->emptyCard());
  // The grab paints the card into an image, so the test sees real pixels. The point at half the
  // width and 4 pixels down lies on the card's surface, while (0, 0) lies outside the curve of its
  // corner and must show another colour.
  const QImage shot = page->emptyCard()->grab().toImage();
  const QColor card = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window())).card;
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4), card) << "the empty state is a card";
  EXPECT_NE(shot.pixelColor(0, 0), card) << "with rounded corners";
  EXPECT_EQ(page->findChild<QLabel*>("noTransfersText")->text(), "No transfers in progress");
  // The entry goes into the list the page already shows. There is no wait before the next checks,
  // so the page has to swap the card for the list during `add()` itself.
  model().currentLogs.get()->add(CmFileLog{.fileAction = CmFileAction::remove, .path = "/tmp/a"});
  EXPECT_EQ(page->currentWidget(), page->list()) << "an entry replaces the card";
  EXPECT_EQ(page->list()->model()->rowCount(), 1);
}

// Checks the functions that make a card's text, with no page open. Each case gives a log entry,
// the exact detail lines in order, and the progress text, which is empty when the card has no bar.
TEST_F(CmTransferLogTest, EachCardShowsTheLinesOfItsActionStateAndSize) {
  constexpr int64_t kMiB = 1 << 20;
  struct Case {
    const char* what;
    CmFileLog entry;
    std::vector<std::string> lines;
    std::optional<std::string> bar;
  };
  // Sizes are integers: 37 * 2 * 1048576 / 100 is cut to 775946, a hair under 37% of 2097152, and
  // the added 1000 lifts it to 776946, or 37.05%, so the case gives 37% whether rounded or cut.
  // The next case tells the two apart: 2 of 3 bytes is 66.67%, which must read 67%. A total of
  // zero gives neither a Total line nor a bar, even while in progress, and a finished transfer has
  // no bar either.
  const std::vector<Case> cases = {
      {"an empty transfer in progress", {.jobState = JobState::inProgress, .fileAction = CmFileAction::remoteToLocal}, {}, {}},
      {"an empty transfer done", {.jobState = JobState::done, .fileAction = CmFileAction::remoteToLocal}, {"Finished"}, {}},
      {"in progress",
       {.jobState = JobState::inProgress, .speed = double(kMiB), .finishedSize = 37 * 2 * kMiB / 100 + 1000,
        .totalSize = 2 * kMiB, .fileAction = CmFileAction::localToRemote},
       {"Total 2.00 MB", "Speed 1.00 MB/s"},
       "37%"},
      {"two thirds in progress, rounded as the job list rounds it",
       {.jobState = JobState::inProgress, .finishedSize = 2, .totalSize = 3, .fileAction = CmFileAction::remoteToLocal},
       {"Total 3.00 B", "Speed 0.00 B/s"},
       "67%"},
      {"done", {.jobState = JobState::done, .finishedSize = 2 * kMiB, .totalSize = 2 * kMiB, .fileAction = CmFileAction::remoteToLocal},
       {"Total 2.00 MB", "Finished"}, {}},
      {"skipped",
       {.jobState = JobState::done, .totalSize = 2 * kMiB, .fileAction = CmFileAction::remoteToLocal, .errorText = "skipped"},
       {"Total 2.00 MB", "Skipped"}, {}},
      {"remove", {.jobState = JobState::done, .fileAction = CmFileAction::remove}, {}, {}},
      {"create folder", {.jobState = JobState::done, .fileAction = CmFileAction::createDir}, {}, {}},
      {"rename", {.jobState = JobState::done, .fileAction = CmFileAction::rename}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    for (const QString& line : desktop::fileLogDetails(window(), c.entry)) lines.push_back(line.toStdString());
    EXPECT_EQ(lines, c.lines);
    const std::optional<QString> bar = desktop::fileLogBarText(c.entry);
    // Converting inside the optional keeps "no bar" distinct from a bar with empty text.
    EXPECT_EQ(bar ? std::optional(bar->toStdString()) : std::nullopt, c.bar);
  }
  // The direction words are the reverse of what the enum names may suggest: `remoteToLocal` reads
  // "Send" and `localToRemote` reads "Receive". An entry without an action has an empty label.
  const std::vector<std::pair<CmFileAction, std::string>> labels = {
      {CmFileAction::none, ""},           {CmFileAction::remoteToLocal, "Send"},   {CmFileAction::localToRemote, "Receive"},
      {CmFileAction::remove, "Delete"},   {CmFileAction::createDir, "Create Folder"}, {CmFileAction::rename, "Rename"}};
  for (const auto& [action, label] : labels) EXPECT_EQ(desktop::fileActionLabel(action), label);
}

// The two lists differ in length, one row against two, so a page still bound to the first list
// would fail the row count as well as the pointer check.
TEST_F(CmTransferLogTest, SwitchingTheClientSwitchesTheList) {
  open();
  auto first = std::make_shared<models::CmFileLogList>();
  first->add(CmFileLog{.fileAction = CmFileAction::remove, .path = "/a"});
  auto second = std::make_shared<models::CmFileLogList>();
  second->add(CmFileLog{.fileAction = CmFileAction::rename, .path = "/b"});
  second->add(CmFileLog{.fileAction = CmFileAction::rename, .path = "/c"});
  model().currentLogs.set(first);
  EXPECT_EQ(page->list()->model()->rowCount(), 1);
  model().currentLogs.set(second);
  EXPECT_EQ(page->logs(), second.get());
  EXPECT_EQ(page->list()->model()->rowCount(), 2);
  // Row 1 is the second entry added, so this also shows that rows keep the order of `add()` and
  // that the path is the row's display text.
  EXPECT_EQ(page->list()->model()->index(1, 0).data().toString(), "/c");
}

// A file client's transfer log beside its card, in the window's shell as the window shows it: a picture for people
// to look at, measured in both looks (cm-transfer-log.png and cm-transfer-log-dark.png).
class CmTransferLogScreen : public CmPageTest {
 protected:
  // Google Test constructs the fixture before it calls `SetUp()`, so the flag is already set when
  // the base class prepares the window.
  CmTransferLogScreen() { inShell_ = true; }
  template <typename T>
  T* shown(const QString& name) {
    // Several widgets can share an object name, so the first visible one is taken. `isVisibleTo()`
    // asks whether the widget would show if the view were shown, which leaves out those on hidden
    // pages.
    for (T* w : controller_->view()->findChildren<T*>(name)) {
      if (w->isVisibleTo(controller_->view())) return w;
    }
    return nullptr;
  }
};

TEST_F(CmTransferLogScreen, TheLogOfAFileClient) {
  data::Login files = loginOf(22, "Cy", true);
  // This flag makes the button on the client's card open the transfer log in place of the chat.
  files.is_file_transfer = true;
  auto host = connect(files);
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return shown<QToolButton>("chatButton") != nullptr; }));
  shown<QToolButton>("chatButton")->click();
  ASSERT_TRUE(settle([&] { return models::globalFFI(window()).chatModel->isShowCMSidePage(); }));
  controller_->view()->resize(700, 490);  // the window manager widens the window for the side page
  constexpr int64_t kMiB = 1 << 20;
  // The reference is taken after the side page has opened, because it names one particular list:
  // entries added to a list that is no longer current would not appear in the picture.
  auto& logs = *models::globalFFI(window()).cmFileModel->currentLogs.get();
  // The four entries give the picture different kinds of card: a running transfer at 786432 of
  // 2097152 bytes, or 37.5%, with a bar; a finished transfer with its size; and two actions
  // without size or detail lines.
  logs.add(CmFileLog{.jobState = JobState::inProgress, .speed = double(kMiB), .finishedSize = 3 * kMiB / 4,
                     .totalSize = 2 * kMiB, .fileAction = CmFileAction::remoteToLocal, .path = "/home/ann/report.pdf"});
  logs.add(CmFileLog{.jobState = JobState::done, .finishedSize = 5 * kMiB, .totalSize = 5 * kMiB,
                     .fileAction = CmFileAction::localToRemote, .path = "/home/ann/photos.zip"});
  logs.add(CmFileLog{.jobState = JobState::done, .fileAction = CmFileAction::createDir, .path = "/home/ann/new"});
  logs.add(CmFileLog{.jobState = JobState::done, .fileAction = CmFileAction::remove, .path = "/home/ann/old.txt"});
  // The cards must exist before the picture is taken; the short settling after it gives the layout
  // time to come to rest at the new width.
  ASSERT_TRUE(settle([&] { return shown<QWidget>("fileLogCards") != nullptr; }));
  settleFor(std::chrono::milliseconds(100));
  ASSERT_TRUE(shown<QWidget>("fileTransferLogPage"));
  norvane_test::saveScreen(*controller_->view(), "cm-transfer-log");
}

}  // namespace
}  // namespace cm_test
