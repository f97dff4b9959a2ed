// Pictures of the frames in both looks, for people to look at: build/screens/frame-<name>.png and
// frame-<name>-dark.png.

#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/tab_list_button.h"
#include "frame_fixture.h"
#include "qt_test_support.h"
#include "support/screenshot.h"

namespace frame_test {
namespace {

// Puts a window into a known size and tab state, then saves it under a name that gets the prefix
// "frame-".
class FrameScreens : public FrameTest {
 protected:
  static void shoot(QWidget* window, const std::string& name) {
    window->repaint();
    // Work posted by the repaint or by an earlier resize runs here, so that the picture shows the
    // finished layout.
    settle();
    norvane_test::saveScreen(*window, "frame-" + name);
  }
};

TEST_F(FrameScreens, MainWindowWithItsSettingsIcon) {
  QWidget& window = windows->mainWindow();
  window.resize(900, 560);
  shoot(&window, "main");
}

TEST_F(FrameScreens, RemoteWindowWithThreeChipsAndATabList) {
  engine::Engine& remote = remoteWith({"123456789", "987654321", "555000111"});
  QWidget* window = windows->subWindow(1);
  window->resize(1000, 560);
  controllerOf(remote)->jumpTo(1);
  // The page area follows the controller with a delay; without the wait the picture could still
  // show another page than that of the second tab.
  ASSERT_TRUE(Windows::waitFor([&] { return frameIn(remote)->pageArea()->currentIndex() == 1; }));
  shoot(window, "remote-tabs");
  // Together with the first three this makes eight tabs, too many for the width of 520 set below,
  // so the tab-list button appears.
  for (const char* peer : {"200000001", "200000002", "200000003", "200000004", "200000005"}) {
    controllerOf(remote)->add(tab(peer));
  }
  controllerOf(remote)->jumpTo(0);
  window->resize(520, 420);
  ASSERT_TRUE(Windows::waitFor([&] { return !widgetsOf<desktop::TabListButton>(frameIn(remote)).empty(); }));
  test_support::pumpFor(std::chrono::milliseconds(600));  // the strip has scrolled back to the first chip
  click(widgetsOf<desktop::TabListButton>(frameIn(remote)).front());
  settle();
  shoot(window, "remote-tablist");
  // Closes the menu again, so that none is left open when the fixture takes the windows down.
  for (auto body : widgetsOf<material_mod_popup_menu::MenuBody>(window)) {
    if (body->isVisible()) body->close();
  }
  settle();
}

}  // namespace
}  // namespace frame_test
