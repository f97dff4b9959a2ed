// Pictures of the Control and Keyboard menus and the Wayland consent dialog: build/screens/menu-control*.png,
// menu-keyboard*.png and dialog-wayland-consent.png, drawn on a real remote window of a simulated peer.
#include "menu_screens_fixture.h"
#include "models/state_model.h"

using namespace toolbar_test;

namespace {

// Each test shapes the simulated peer, opens one menu, checks or waits for an entry that shows the
// menu has its content, and then saves the view. The pictures are not compared with anything, so a
// test fails on a missing entry and not on how the menu looks.
TEST_F(ToolbarScreens, TheControlMenuOfAWindowsPeerWithoutSas) {
  shape({});
  openMenu("controlMenu");
  ASSERT_NE(entry("control:" + tr("Request Elevation")), nullptr);
  shoot("menu-control");
}

TEST_F(ToolbarScreens, TheControlMenuOfACameraSession) {
  shape({});
  // Set after shape({}) and before the menu opens, so that the entries are built for a camera
  // session; put back once the menus are closed.
  ffi->connType = models::ConnType::viewCamera;
  openMenu("controlMenu");
  EXPECT_EQ(shownEntries("control:"), (std::vector<std::string>{tr("Refresh"), tr("Take screenshot")}));
  shoot("menu-control-camera");
  closeMenus();
  ffi->connType = models::ConnType::defaultConn;
}

TEST_F(ToolbarScreens, TheKeyboardMenuOfAWindowsPeer) {
  shape({});
  // The answer is scripted before the state is read on the next line, and both come before the
  // menu opens.
  standin::control::script("main_get_input_source", standin::Answer{"Input source 1"});
  state_model::stateGlobal(window()).getInputSource(true);
  openMenu("keyboardMenu");
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("mode:translate") != nullptr; }));
  shoot("menu-keyboard");
}

TEST_F(ToolbarScreens, TheKeyboardMenuOfAnAndroidPeer) {
  shape({.platform = "Android", .version = "1.2.7"});
  openMenu("keyboardMenu");
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("android:Power") != nullptr; }));
  shoot("menu-keyboard-android");
}

TEST_F(ToolbarScreens, TheWaylandConsentDialog) {
  shape({.platform = "Linux", .additions = {{"is_wayland", true}}});
  openMenu("controlMenu");
  choose("control:" + tr("Send clipboard keystrokes"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogButton("OK") != nullptr; }));
  shoot("dialog-wayland-consent");
  // Cancelled after the picture, so the test ends without giving consent.
  dialogButton("Cancel")->click();
}

}  // namespace
