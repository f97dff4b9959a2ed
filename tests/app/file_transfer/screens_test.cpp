// Pictures of the file-transfer window and its questions for people to look at: build/screens/ft-<name>.png and
// build/screens/file-transfer-window.png.
#include <QTest>
#include <QVBoxLayout>

#include "common/overlay_host.h"
#include "desktop/pages/file_manager_page.h"
#include "desktop/pages/file_manager_tab_page.h"
#include "desktop/pages/file_manager_view.h"
#include "models/platform_model.h"
#include "engine/engine.h"
#include "file_transfer_fixture.h"
#include "support/screenshot.h"

namespace file_transfer_test {
namespace {

// Each test brings the window into one state, waits until that state is really there and then
// calls shoot. No pixel is compared: the ASSERT lines only make sure that the picture shows what
// its name promises, and a person judges the look.
class FileTransferScreens : public FileTransferTest {
 protected:
  // The repaint is immediate, and the 50 ms of event handling after it let posted work such as
  // layouts and follow-up paints finish, so the saved picture is not one caught half way.
  void shoot(const std::string& name) {
    QWidget* view = window().view();
    view->repaint();
    test_support::pumpFor(50ms);
    norvane_test::saveScreen(*view, name);
  }
};

TEST_F(FileTransferScreens, TheOverwriteQuestion) {
  // The same name on both sides with different contents is what raises the question.
  write_file(localDir() / "report.pdf", "new contents");
  write_file(remoteDir() / "report.pdf", "old");
  openSession();
  QWidget* view = window().view();
  ASSERT_NE(view, nullptr);
  view->resize(900, 600);
  view->show();
  refreshPane(local());
  send(local(), {"report.pdf"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("overwriteQuestion") != nullptr; }));
  test_support::pumpFor(200ms);
  shoot("ft-overwrite-question");
  // Answering ends the question, so the test does not finish with a job still waiting on an open
  // dialog.
  click(dialog("overwriteQuestion"), "Cancel");
}

TEST_F(FileTransferScreens, TheWindowWithBothPanesAndARunningJob) {
  for (const char* name : {"notes.txt", "photo.jpg", "report.pdf"}) write_file(localDir() / name, std::string(2048, 'x'));
  fs::create_directories(localDir() / "projects");
  write_file(remoteDir() / "backup.tar", std::string(5000, 'y'));
  fs::create_directories(remoteDir() / "shared");
  PeerSettings settings;
  settings.home = remoteDir().string();
  control::simulatePeer(settings);
  auto& core = models::platformFFI(window()).ffiBind();
  // Both folders are stored as the peer's options before the tab page is built, since its panes
  // take their starting folders from them.
  session_test::run(core.mainSetPeerOption("123", "local_dir", localDir().string()));
  session_test::run(core.mainSetPeerOption("123", "remote_dir", remoteDir().string()));
  // In the window's view, under its overlay, where its menus open.
  QWidget* view = window().view();
  ASSERT_NE(view, nullptr);
  QWidget* covered = common::windowOverlay(window())->covered();
  auto tabs = std::make_unique<desktop::FileManagerTabPage>(window(), nlohmann::json{{"windowId", 1}, {"id", "123"}});
  if (!covered->layout()) new QVBoxLayout(covered);
  covered->layout()->setContentsMargins(0, 0, 0, 0);
  covered->layout()->addWidget(tabs.get());
  view->resize(1200, 640);
  view->show();
  desktop::FileManagerPage* page = tabs->page("123");
  ASSERT_NE(page, nullptr);
  models::FileModel& model = *page->ffi()->fileModel;
  ASSERT_TRUE(test_support::pumpUntil([&] {
    // Four local entries are the three files and "projects"; two remote ones are "backup.tar" and
    // "shared".
    return model.localController->directory.get().entries.size() == 4 && model.remoteController->directory.get().entries.size() == 2;
  }, 5s));
  page->ffi()->dialogManager().dismissAll();
  // This row goes straight into the table without a transfer behind it, so it cannot move on
  // before the picture is taken: 370 of 1000 bytes stay at 37 %.
  model.jobController->jobTable.add(models::JobProgress{.state = models::JobState::inProgress, .id = 1, .speed = 1 << 20,
                                                        .finishedSize = 370, .totalSize = 1000,
                                                        .jobName = (localDir() / "report.pdf").string()});
  test_support::pumpFor(300ms);
  shoot("file-transfer-window");

  // The remote pane's More menu, opened with a click.
  QWidget* more = page->remoteView()->findChild<QWidget*>("moreButton");
  ASSERT_NE(more, nullptr);
  QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
  test_support::pumpFor(300ms);
  shoot("ft-more-menu");
  for (QWidget* entry : entries()) {
    // The barrier lies around the menu, so a press in its corner, at (2, 2), closes the menu.
    if (entry->objectName() == "menuBarrier") QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(2, 2));
  }
  // The layout has made the page a child of the covered widget, but the unique_ptr still owns it.
  // Deleting it here takes it out of its parent, so it is destroyed once and while the window
  // still exists.
  tabs.reset();
  test_support::pumpFor(50ms);
}

}  // namespace
}  // namespace file_transfer_test
