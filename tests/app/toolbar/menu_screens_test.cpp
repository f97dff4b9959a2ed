// Pictures of the Control, Keyboard and Display menus and the Wayland consent dialog: build/screens/menu-control*.png,
// menu-keyboard*.png, menu-display-custom.png and dialog-wayland-consent.png, drawn on a real remote window of a
// simulated peer.
#include <QDir>

#include "common/widgets/custom_scale_base/custom_scale_menu_controls.h"
#include "menu_fixture.h"
#include "models/platform_model.h"
#include "models/state_model.h"

using namespace toolbar_test;

namespace {

class ToolbarScreens : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_TRUE(test_support::pumpUntil([&] {
      return remote->imagePaint() && remote->imagePaint()->painterView() &&
             remote->imagePaint()->painterView()->image() != nullptr;
    }, 5s));
    test_support::pumpFor(200ms);
  }
  void shoot(const std::string& name) {
    QDir().mkpath(NORVANE_SCREENS_DIR);
    const std::string file = std::string(NORVANE_SCREENS_DIR) + "/" + name + ".png";
    QWidget* view = window().view();
    test_support::pumpFor(150ms);
    view->repaint();
    test_support::pumpFor(50ms);
    EXPECT_TRUE(view->grab().save(QString::fromStdString(file), "PNG")) << file;
  }
};

TEST_F(ToolbarScreens, TheControlMenuOfAWindowsPeerWithoutSas) {
  shape({});
  openMenu("controlMenu");
  ASSERT_NE(entry("control:" + tr("Request Elevation")), nullptr);
  shoot("menu-control");
}

TEST_F(ToolbarScreens, TheControlMenuOfACameraSession) {
  shape({});
  ffi->connType = models::ConnType::viewCamera;
  openMenu("controlMenu");
  EXPECT_EQ(shownEntries("control:"), (std::vector<std::string>{tr("Refresh"), tr("Take screenshot")}));
  shoot("menu-control-camera");
  closeMenus();
  ffi->connType = models::ConnType::defaultConn;
}

TEST_F(ToolbarScreens, TheKeyboardMenuOfAWindowsPeer) {
  shape({});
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
  dialogButton("Cancel")->click();
}

TEST_F(ToolbarScreens, TheDisplayMenuUnderCustomScale) {
  shape({});
  auto& core = models::platformFFI(window()).ffiBind();
  session_test::run(core.sessionSetUiOption(ffi->sessionId, "custom_scale_percent", "325"));
  session_test::run(core.sessionSetViewStyle(ffi->sessionId, "custom"));
  session_test::run(ffi->canvasModel->updateViewStyle());
  openMenu("displayMenu");
  custom_scale_base::CustomScaleMenuControls* controls = nullptr;
  ASSERT_TRUE(test_support::pumpUntil([&] {
    controls = findAs<custom_scale_base::CustomScaleMenuControls>(window().view());
    return controls && controls->isVisible() && controls->scaleValue() == 325;
  }));
  test_support::pumpFor(300ms);  // the fade in
  shoot("menu-display-custom");
}

}  // namespace
