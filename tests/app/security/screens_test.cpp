// Pictures of the Security settings' dialogs, for people to look at: build/screens/<name>.png.
#include <QDir>

#include "desktop/pages/desktop_home_page/set_password_dialog.h"
#include "security_dialog_fixture.h"

namespace security_test {
namespace {

class SecurityScreens : public SecurityDialogTest {
 protected:
  void shoot(const std::string& name) {
    QDir().mkpath(NORVANE_SCREENS_DIR);
    const std::string file = std::string(NORVANE_SCREENS_DIR) + "/" + name + ".png";
    window->view()->repaint();
    settle();
    EXPECT_TRUE(window->view()->grab().save(QString::fromStdString(file), "PNG")) << file;
  }
};

TEST_F(SecurityScreens, PasswordDialog) {
  (void)desktop_home_page::setPasswordDialog(engine(), {});
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 2; }));
  type(fields()[0], "Abcdefg");
  type(fields()[1], "Abcdefg");
  press("OK");
  shoot("password-dialog");
}

}  // namespace
}  // namespace security_test
