/*
 * Runs a file-transfer session over two temporary folders and gives tests a user's actions, such
 * as sending, clicking and ticking, along with bounded waits for the outcome. SetUp prepares the
 * window and the folders; openSession then fills session_, which the pane and job helpers
 * dereference, so it has to run before them. Actions start work that goes on in the event loop,
 * and the wait helpers pump that loop until a condition on the models holds or the limit passes.
 */
#include "file_transfer_fixture.h"

#include <QTest>

#include "engine/engine.h"
#include "models/platform_model.h"

namespace file_transfer_test {

void FileTransferTest::SetUp() {
  SessionEventsTest::SetUp();
  utils::launchState(window()).currentDesktopType = consts::DesktopType::fileTransfer;
  fs::create_directories(localDir());
  fs::create_directories(remoteDir());
}

void FileTransferTest::TearDown() {
  // A test may end before openSession ran, so session_ can be null here. Waiting overwrite
  // questions are dropped while their model still exists.
  if (session_) session_->fileModel->evtLoop.events.clear();
  session_.reset();
  SessionEventsTest::TearDown();
}

models::FFI& FileTransferTest::openSession(PeerSettings settings, bool waitRemote) {
  // A home given by the test wins; just an empty one falls back to the temporary remote folder.
  if (settings.home.empty()) settings.home = remoteDir().string();
  control::simulatePeer(settings);
  auto& core = models::platformFFI(window()).ffiBind();
  session_test::run(core.mainSetPeerOption("123", "local_dir", localDir().string()));
  if (waitRemote) session_test::run(core.mainSetPeerOption("123", "remote_dir", remoteDir().string()));
  session_ = startedSession({.isFileTransfer = true});
  // EXPECT and not ASSERT, because the function returns a reference: a timeout records a failure
  // and the session is still handed back.
  EXPECT_TRUE(test_support::pumpUntil(
      [&] {
        return local().directory.get().path == localDir() && (!waitRemote || remote().directory.get().path == remoteDir());
      },
      5s))
      << "the panes did not show their folders";
  return *session_;
}

void FileTransferTest::refreshPane(models::FileController& pane) {
  // The lambda captures nothing and takes the pane as a parameter, since captures would live in
  // the lambda object and not in the coroutine's frame.
  session_test::run([](models::FileController& p) -> QCoro::Task<> {
    const bool shown = co_await p.refresh();
    EXPECT_TRUE(shown);
  }(pane));
}

models::EntryPtr FileTransferTest::entry(models::FileController& pane, const std::string& name) {
  for (const models::EntryPtr& e : pane.directory.get().entries) {
    if (e->name == name) return e;
  }
  // A miss fails the test but returns a blank entry, so callers can dereference the result without
  // a null check.
  ADD_FAILURE() << "no entry " << name;
  return std::make_shared<models::Entry>();
}

void FileTransferTest::send(models::FileController& from, const std::vector<std::string>& names) {
  for (const std::string& name : names) from.selectedItems.add(entry(from, name));
  models::FileController& to = &from == &local() ? remote() : local();
  from.sendFiles(from.selectedItems, to.directoryData());
  from.selectedItems.clear();
}

bool FileTransferTest::waitJobs(const std::function<bool(const std::vector<models::JobProgress>&)>& done,
                                std::chrono::milliseconds limit) {
  return test_support::pumpUntil([&] { return done(jobs().jobTable.items()); }, limit);
}

bool FileTransferTest::allJobsEnded() {
  return waitJobs([](const auto& list) {
    // all_of is true for an empty range, so without the empty check the wait would succeed before
    // the first job row appears.
    return !list.empty() && std::all_of(list.begin(), list.end(), [](const models::JobProgress& j) {
      return j.state == models::JobState::done || j.state == models::JobState::error;
    });
  });
}

std::vector<std::string> FileTransferTest::jobDisplays() {
  std::vector<std::string> texts;
  for (const models::JobProgress& job : jobs().jobTable.items()) texts.push_back(job.display(window()));
  return texts;
}

QWidget* FileTransferTest::dialog(const QString& name) {
  for (QWidget* entry : entries()) {
    if (QWidget* found = entry->findChild<QWidget*>(name)) return found;
  }
  return nullptr;
}

int FileTransferTest::dialogCount(const QString& name) {
  int count = 0;
  // Counts entries, not matches: an entry holding two such widgets adds one.
  for (QWidget* entry : entries()) count += entry->findChild<QWidget*>(name) ? 1 : 0;
  return count;
}

QStringList FileTransferTest::buttonTexts(QWidget* dialog) {
  QStringList texts;
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) texts << b->text();
  return texts;
}

void FileTransferTest::click(QWidget* dialog, const QString& text) {
  ASSERT_NE(dialog, nullptr);
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
      test_support::pumpFor(5ms);
      return;
    }
  }
  FAIL() << "no button " << text.toStdString();
}

void FileTransferTest::tick(QWidget* dialog) {
  ASSERT_NE(dialog, nullptr);
  QCheckBox* box = dialog->findChild<QCheckBox*>("forAll");
  ASSERT_NE(box, nullptr);
  // A check box reacts to clicks on its indicator or label, so the click lands near the left edge;
  // the middle of a wide box may be blank. Clicking toggles, so a box that was already ticked
  // fails the next check.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  ASSERT_TRUE(box->isChecked());
}

}  // namespace file_transfer_test
