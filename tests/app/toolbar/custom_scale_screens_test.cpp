// A picture of the Display menu under the custom view style, its zoom slider at 325 %:
// build/screens/menu-display-custom.png.
#include "desktop/widgets/remote_toolbar/custom_scale_menu_controls.h"
#include "models/canvas_model.h"
#include "models/platform_model.h"
#include "menu_screens_fixture.h"

using namespace toolbar_test;

namespace {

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
