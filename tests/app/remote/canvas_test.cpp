/*
 * Tests how the remote picture is scaled, placed and scrolled inside the view. The fixture helpers
 * give a session a display rectangle, a view size and a scripted view style, and the cases then
 * read back the scale and offsets the canvas model computes. The scrolling cases bind plain
 * numbers to the model's horizontal scroll controller and feed in pointer positions or ticks, so
 * the resulting offset can be read directly. Time comes from a manual clock or from explicit tick
 * stamps instead of real waiting.
 */
#include <QWidget>

#include "engine/manual_clock.h"
#include "engine/view_controller.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/state_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

class RemoteCanvasTest : public SessionTest {
 protected:
  std::shared_ptr<models::FFI> sessionShowing(int width, int height) {
    auto ffi = newSession();
    ffi->ffiModel->_shownRect = QRectF(0, 0, width, height);
    return ffi;
  }
  void fitView(models::CanvasModel& canvas, double width, double height, const std::string& style) {
    canvas.viewSize = QSizeF(width, height);
    // The style answer has to be scripted before updateViewStyle runs, because the view size and
    // the style together decide the scale.
    control::script("session_get_view_style", kestrio::standin::Answer{style});
    run(canvas.updateViewStyle(false));
  }
};

TEST_F(RemoteCanvasTest, ViewStylesScaleAndCentreTheDisplay) {
  auto ffi = sessionShowing(1920, 1080);
  models::CanvasModel& canvas = *ffi->canvasModel;
  fitView(canvas, 1000, 600, "adaptive");
  // The smaller ratio wins: 1000 / 1920 is about 0.521, 600 / 1080 about 0.556. The picture is
  // then 562.5 high, which leaves 37.5 spare, half of it above.
  EXPECT_NEAR(canvas.scale, 1000.0 / 1920, 1e-9);
  EXPECT_NEAR(canvas.x, 0, 1e-9);
  EXPECT_NEAR(canvas.y, 18.75, 1e-9);
  EXPECT_FALSE(canvas.imageOverflow.get());

  // One remote pixel per physical pixel: the ratio of the screen (1 offscreen, 2 on a Retina display).
  fitView(canvas, 800, 500, "original");
  const double ratio = window().view()->devicePixelRatioF();
  EXPECT_DOUBLE_EQ(canvas.scale, 1 / ratio);
  // At a ratio of 1 this is (800 - 1920) / 2 = -560: a picture wider than the view is still
  // centred, so its left part lies outside.
  EXPECT_DOUBLE_EQ(canvas.x, (800 - 1920 / ratio) / 2);
  EXPECT_TRUE(canvas.imageOverflow.get());
}

TEST_F(RemoteCanvasTest, CustomScalesAreClampedPercents) {
  struct Case {
    const char* stored;
    int percent;
  };
  // Text that is not a number gives 100, and numbers are held between 5 and 1000.
  const Case cases[] = {{"250", 250}, {"abc", 100}, {"3", 5}, {"5000", 1000}, {"", 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(models::scale::parseCustomScalePercent(std::string(c.stored)), c.percent) << c.stored;
  }
  EXPECT_EQ(models::scale::parseCustomScalePercent(std::nullopt), 100);
  EXPECT_DOUBLE_EQ(models::scale::percentToScale(250), 2.5);
  auto ffi = sessionShowing(1920, 1080);
  // The custom style takes its percentage from this option: 250 becomes 2.5, which is then divided
  // by the screen ratio.
  control::script("session_get_ui_option", kestrio::standin::Answer{"250"});
  fitView(*ffi->canvasModel, 1000, 600, "custom");
  EXPECT_DOUBLE_EQ(ffi->canvasModel->scale, 2.5 / window().view()->devicePixelRatioF());
}

TEST_F(RemoteCanvasTest, FollowingThePointerMovesTheImageInWholePixels) {
  auto ffi = sessionShowing(1000, 300);
  models::CanvasModel& canvas = *ffi->canvasModel;
  // At scale 2 the 1000 x 300 display becomes 2000 x 600 in a 1000 x 600 area, so x can run from
  // -1000 to 0 while y has no room to move.
  canvas.size = QSizeF(1000, 600);
  canvas.scale = 2;
  int notices = 0;
  auto watch = canvas.listen([&] { ++notices; });
  canvas.moveDesktopMouse(1000, 100);
  EXPECT_EQ(canvas.x, -1000);
  EXPECT_EQ(canvas.y, 0) << "the image fits vertically";
  canvas.moveDesktopMouse(0, 100);
  EXPECT_EQ(canvas.x, 0);
  EXPECT_EQ(notices, 2);
  canvas.moveDesktopMouse(0, 100);
  EXPECT_EQ(notices, 2) << "no move, no notice";
  // With no width there is nothing to derive a position from, and x keeps the 0 it had.
  canvas.size = QSizeF(0, 600);
  canvas.moveDesktopMouse(500, 100);
  EXPECT_EQ(canvas.x, 0);
}

// A scroll controller over plain numbers.
struct FakeScroll {
  double offset = 0;
  double max = 0;
  double viewport = 800;
  // The callbacks hold this object's address and the last one writes the offset back, so the
  // object must stay in place while the controller uses it.
  void attach(models::ScrollController& controller) {
    controller.attach([this] { return offset; }, [this] { return max; }, [this] { return viewport; },
                      [this](double v) { offset = v; });
  }
};

TEST(EdgeBump, MovesThePointerBackHalfAPixelFurther) {
  // Half a pixel is added to the size of the push, the sum is rounded and the sign turned: 50
  // gives 50.5 and so -51, -0.3 gives 0.8 and so 1. A push of zero stays zero.
  EXPECT_EQ(models::edgeBump(50), -51);
  EXPECT_EQ(models::edgeBump(-0.3f), 1);
  EXPECT_EQ(models::edgeBump(0), 0);
}

TEST_F(RemoteCanvasTest, EdgeScrollingWithoutAMainWindowFallsBackToTheTicker) {
  engine::ManualClock clock;
  auto ffi = sessionShowing(4000, 600);
  models::CanvasModel& canvas = *ffi->canvasModel;
  canvas.size = QSizeF(800, 600);
  FakeScroll horizontal{.offset = 100, .max = 1000};
  horizontal.attach(canvas.horizontal);
  canvas.initializeEdgeScrollFallback(&window());
  models::EdgeScrollFallbackState& ticker = *canvas._edgeScrollFallbackState;

  run(canvas.edgeScrollMouse(750, 300));
  EXPECT_FALSE(ticker.running()) << "inactive until the pointer enters";
  // Re-arming alone does not start scrolling. The pointer must first be seen outside the edge
  // zone, here at 400, before a push at 750 counts; otherwise a pointer entering across the edge
  // would scroll at once.
  canvas.rearmEdgeScroll();
  run(canvas.edgeScrollMouse(20, 300));
  EXPECT_EQ(canvas.edgeScrollState, models::EdgeScrollState::armed) << "entered inside the edge zone";
  EXPECT_FALSE(ticker.running());
  run(canvas.edgeScrollMouse(400, 300));
  EXPECT_EQ(canvas.edgeScrollState, models::EdgeScrollState::active);

  run(canvas.edgeScrollMouse(750, 300));
  EXPECT_FALSE(canvas.bumpMouseIsWorking) << "no answer to the bump counts as false";
  ASSERT_TRUE(ticker.running());
  // Both velocities fit a zone 100 wide on the 800 wide canvas: 750 is 50 past 700, and 30 is 70
  // short of 100, hence the negative sign.
  EXPECT_EQ(ticker.velocity, (std::array<float, 2>{50, 0}));
  run(canvas.edgeScrollMouse(30, 300));
  EXPECT_EQ(ticker.velocity, (std::array<float, 2>{-70, 0}));
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_LT(horizontal.offset, 100) << "the ticker scrolls leftwards";

  horizontal.offset = 0;
  run(canvas.edgeScrollMouse(30, 300));
  EXPECT_FALSE(ticker.running()) << "at the left end the push is clamped to nothing";
  // From offset 0 there is still room to the right, so the opposite push starts the ticker again.
  run(canvas.edgeScrollMouse(750, 300));
  ASSERT_TRUE(ticker.running());
  canvas.disableEdgeScroll();
  EXPECT_FALSE(ticker.running());
  EXPECT_EQ(canvas.edgeScrollState, models::EdgeScrollState::inactive);
}

TEST_F(RemoteCanvasTest, FallbackTicksScrollATenthOfTheVelocityPerFrameTime) {
  auto ffi = sessionShowing(4000, 600);
  models::CanvasModel& canvas = *ffi->canvasModel;
  FakeScroll horizontal{.offset = 0, .max = 1000};
  horizontal.attach(canvas.horizontal);
  models::EdgeScrollFallbackState ticker(canvas, &window());
  ticker.setVelocity({10, 0});
  ticker.emitTick(std::chrono::microseconds(5000));
  EXPECT_EQ(horizontal.offset, 0) << "the first tick only notes the time";
  ticker.emitTick(std::chrono::microseconds(38000));
  // The ticks are 33 ms apart, which is 1.98 frames of 1/60 s. A tenth of velocity 10 is 1 per
  // frame, so the offset grows by 1.98.
  EXPECT_NEAR(horizontal.offset, 1.98, 1e-4);
}

TEST_F(RemoteCanvasTest, ChromeAndTheDefaultDisplaySize) {
  auto ffi = newSession();
  // No shown rectangle is set in this session, so the default size is reported.
  EXPECT_EQ(ffi->canvasModel->getDisplayWidth(), 1080);
  EXPECT_EQ(ffi->canvasModel->getDisplayHeight(), 720);
  EXPECT_EQ(models::CanvasModel::topToEdge(window()), 29);
  state_model::stateGlobal(window()).setFullscreen(true);
  EXPECT_EQ(models::CanvasModel::topToEdge(window()), models::CanvasModel::windowBorderWidth(window()))
      << "no tab bar in full screen";
}

}  // namespace
