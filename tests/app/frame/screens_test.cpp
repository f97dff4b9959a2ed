// Pictures of the frames in both looks, for people to look at: build/screens/frame-<name>-<light|dark>.png.

#include "common/theme.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/tab_list_button.h"
#include "frame_fixture.h"
#include "qt_test_support.h"
#include "support/screenshot.h"

namespace frame_test {
namespace {

class FrameScreens : public FrameTest {
 protected:
  static void setLook(engine::Engine& window, common::ThemeMode mode) {
    common::MyTheme::shell(window).mode.set(mode);
    settle();
  }
  static void shoot(QWidget* window, const std::string& name, common::ThemeMode mode) {
    window->repaint();
    settle();
    norvane_test::saveScreen(*window, "frame-" + name + "-" + (mode == common::ThemeMode::dark ? "dark" : "light"));
  }
  static constexpr common::ThemeMode kLooks[] = {common::ThemeMode::light, common::ThemeMode::dark};
};

TEST_F(FrameScreens, MainWindowWithItsSettingsIcon) {
  QWidget& window = windows->mainWindow();
  window.resize(900, 560);
  for (auto mode : kLooks) {
    setLook(windows->main(), mode);
    shoot(&window, "main", mode);
  }
}

TEST_F(FrameScreens, RemoteWindowWithThreeChipsAndATabList) {
  engine::Engine& remote = remoteWith({"123456789", "987654321", "555000111"});
  QWidget* window = windows->subWindow(1);
  window->resize(1000, 560);
  controllerOf(remote)->jumpTo(1);
  ASSERT_TRUE(Windows::waitFor([&] { return frameIn(remote)->pageArea()->currentIndex() == 1; }));
  for (auto mode : kLooks) {
    setLook(remote, mode);
    shoot(window, "remote-tabs", mode);
  }
  for (const char* peer : {"200000001", "200000002", "200000003", "200000004", "200000005"}) {
    controllerOf(remote)->add(tab(peer));
  }
  controllerOf(remote)->jumpTo(0);
  window->resize(520, 420);
  ASSERT_TRUE(Windows::waitFor([&] { return !widgetsOf<desktop::TabListButton>(frameIn(remote)).empty(); }));
  test_support::pumpFor(std::chrono::milliseconds(600));  // the strip has scrolled back to the first chip
  for (auto mode : kLooks) {
    setLook(remote, mode);
    click(widgetsOf<desktop::TabListButton>(frameIn(remote)).front());
    settle();
    shoot(window, "remote-tablist", mode);
    for (auto body : widgetsOf<material_mod_popup_menu::MenuBody>(window)) {
      if (body->isVisible()) body->close();
    }
    settle();
  }
}

}  // namespace
}  // namespace frame_test
