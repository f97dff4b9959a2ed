// Pictures of the file-transfer questions for people to look at: build/screens/ft-<name>.png.
#include <QDir>

#include "common/overlay_host.h"
#include "engine/engine.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

class FileTransferScreens : public FileTransferTest {
 protected:
  void shoot(const std::string& name) {
    QDir().mkpath(NORVANE_SCREENS_DIR);
    const std::string file = std::string(NORVANE_SCREENS_DIR) + "/" + name + ".png";
    QWidget* view = window().view();
    view->repaint();
    test_support::pumpFor(50ms);
    EXPECT_TRUE(view->grab().save(QString::fromStdString(file), "PNG")) << file;
  }
};

TEST_F(FileTransferScreens, TheOverwriteQuestion) {
  write(localDir() / "report.pdf", "new contents");
  write(remoteDir() / "report.pdf", "old");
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
  click(dialog("overwriteQuestion"), "Cancel");
}

}  // namespace
}  // namespace file_transfer_test
