// Pictures of the Security settings' dialogs, for people to look at: build/screens/<name>.png.

#include "common/widgets/dialog/set_password_dialog.h"
#include "security_dialog_fixture.h"
#include "support/screenshot.h"

namespace security_test {
namespace {

class SecurityScreens : public SecurityDialogTest {
 protected:
  void shoot(const std::string& name) {
    window->view()->repaint();
    settle();
    norvane_test::saveScreen(*window->view(), name);
  }
};

TEST_F(SecurityScreens, PasswordDialog) {
  (void)dialog::setPasswordDialog(engine(), {});
  ASSERT_TRUE(test_support::pumpUntil([this] { return fields().size() == 2; }));
  type(fields()[0], "Abcdefg");
  type(fields()[1], "Abcdefg");
  press("OK");
  shoot("password-dialog");
}

}  // namespace
}  // namespace security_test
