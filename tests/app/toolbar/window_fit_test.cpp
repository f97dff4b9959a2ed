// Fitting a remote window around the remote display: the main window's screen asked over inter-window
// calls, the window's frame set through its plug-in and read back.
#include <QLabel>

#include "common/common.h"
#include "desktop/pages/remote_page.h"
#include "desktop/widgets/remote_toolbar/screen_adjustor.h"
#include "engine/manual_clock.h"
#include "engine/plugins/screen_info.h"
#include "libkestrio/simulated_peer.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/window_manager.h"
#include "window_fit_fixture.h"

namespace toolbar_test {
namespace {

using remote_toolbar::FitInput;
using remote_toolbar::fittedFrame;

// First case by hand: the frame exceeds its content by 2 x 29, so the new frame is 1922 + 2 = 1924
// by 1110 + 29 = 1139. The old centre is (1500, 1000), which gives left 1500 - 962 = 538 and top
// 1000 - 569.5 = 430.5.
TEST(FittedFrameTest, CentresOnTheOldFrameAndStaysInsideTheBounds) {
  struct Case {
    const char* what;
    QRectF frame;
    // Frame minus content is the decoration that the new frame has to keep. Content is in logical
    // units and the frame is not: at screen scale 2, 998 x 771 counts as 1996 x 1542, leaving 4 x
    // 58 inside 2000 x 1600. The new width is 1922 * 2 + 4 = 3848, the height 1110 * 2 + 58 =
    // 2278.
    QSizeF content;
    double screenScale;
    // Scales the image but not the edges: at 0.5 the width is 960 + 2 + 2 = 964 and the height 540
    // + 30 + 29 = 599.
    double viewScale;
    // Near the right edge, the centred left of 2138 would end at 4062, so it becomes 3840 - 1924 =
    // 1916. A frame too large for the bounds keeps to their right and bottom and sticks out at the
    // left and top: 1920 - 1924 = -4 and 1080 - 1139 = -59.
    QRectF bounds;
    QRectF expected;
  };
  // Display 1920 x 1080, border 1, tab bar 28: the image with its edges is 1922 x 1110.
  const std::vector<Case> cases = {
      {"room around it: centred", QRectF(1000, 600, 1000, 800), QSizeF(998, 771), 1, 1, QRectF(0, 0, 3840, 2160),
       QRectF(538, 430.5, 1924, 1139)},
      {"near the right edge: moved left onto it", QRectF(2600, 600, 1000, 800), QSizeF(998, 771), 1, 1,
       QRectF(0, 25, 3840, 2135), QRectF(1916, 430.5, 1924, 1139)},
      {"larger than the bounds: on their right and bottom", QRectF(0, 0, 1000, 800), QSizeF(998, 771), 1, 1,
       QRectF(0, 25, 1920, 1055), QRectF(-4, -59, 1924, 1139)},
      {"view scale halves the image", QRectF(1000, 600, 1000, 800), QSizeF(998, 771), 1, 0.5,
       QRectF(0, 0, 3840, 2160), QRectF(1018, 700.5, 964, 599)},
      {"screen scale 2: edges and image doubled, content in logical units", QRectF(0, 0, 2000, 1600),
       QSizeF(998, 771), 2, 1, QRectF(-4000, -4000, 12000, 12000), QRectF(-924, -339, 3848, 2278)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edges follow the display size by position: 1 and 1 add to the width, 29 (border and tab
    // bar) and 1 to the height.
    const FitInput input{c.frame, c.content, c.screenScale, c.viewScale, QSizeF(1920, 1080), 1, 1, 29, 1, c.bounds};
    EXPECT_EQ(fittedFrame(input), c.expected);
  }
}

TEST(ScreenInfoTest, DecodesTheMainWindowsAnswer) {
  // The answer carries edges, not sizes: a visible frame from t = 25 to b = 1080 has a height of
  // 1055. Whole and decimal numbers are both accepted.
  auto screen = remote_toolbar::parseScreenInfo(
      R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},"visibleFrame":{"l":0.0,"t":25.0,"r":1920.0,"b":1080.0},"scaleFactor":2.0})");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->frame, QRectF(0, 0, 1920, 1080));
  EXPECT_EQ(screen->visibleFrame, QRectF(0, 25, 1920, 1055));
  EXPECT_EQ(screen->scaleFactor, 2.0);
  // Each of these has to give no screen: no text, text that is not JSON, a frame lacking sides,
  // and an answer lacking visibleFrame and scaleFactor.
  for (const char* bad : {"", "not json", R"({"frame":{"l":0}})", R"({"frame":{"l":0,"t":0,"r":1,"b":1}})"}) {
    EXPECT_FALSE(remote_toolbar::parseScreenInfo(bad)) << bad;
  }
}

TEST_F(WindowFitTest, OfferedOnlyForTheOriginalStyleOneTabAndAScreenStrictlyLargerThanTheImage) {
  struct Case {
    const char* what;
    std::string viewStyle;
    bool secondTab;
    // Eight numbers: the whole screen as x, y, width, height, then its visible part in the same
    // form. Windowed cases are measured against the visible part, full screen ones against the
    // whole.
    engine::ScreenSpec screen;
    bool fullscreen;
    bool expected;
  };
  // The image with its edges: 1920 + 1 + 1 wide, 29 + 1080 + 1 high; in full screen 1920 x 1080.
  const std::vector<Case> cases = {
      {"room on the screen", "original", false, {0, 0, 1923, 1200, 0, 25, 1923, 1111}, false, true},
      {"adaptive", "adaptive", false, {0, 0, 3840, 2160, 0, 25, 3840, 2135}, false, false},
      {"custom", "custom", false, {0, 0, 3840, 2160, 0, 25, 3840, 2135}, false, false},
      {"exactly as wide as the bound", "original", false, {0, 0, 1922, 1200, 0, 25, 1922, 1111}, false, false},
      {"exactly as high as the bound", "original", false, {0, 0, 1923, 1200, 0, 25, 1923, 1110}, false, false},
      {"full screen measures the whole frame", "original", false, {0, 0, 1921, 1081, 0, 25, 1900, 1000}, true,
       true},
      {"full screen, the whole frame exactly as wide", "original", false, {0, 0, 1920, 1200, 0, 25, 1900, 1000},
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Style and full screen are settled before the screen is asked for, and each case gets an
    // adjustor of its own, so no screen is carried over from the case before.
    setViewStyle(c.viewStyle);
    setFullscreen(c.fullscreen);
    engine::setScreenListForTest(std::vector<engine::ScreenSpec>{c.screen});
    auto adjustor = makeAdjustor();
    ASSERT_TRUE(runIn(adjustor->updateScreen()));
    EXPECT_EQ(canBeAdjusted(*adjustor), c.expected);
  }
  // The last case ends in full screen. Everything is put back to a state where the fit is offered,
  // so that the second tab is the one thing that changes below.
  setFullscreen(false);
  setViewStyle("original");
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 3840, 2160, 0, 25, 3840, 2135}});
  auto adjustor = makeAdjustor();
  ASSERT_TRUE(runIn(adjustor->updateScreen()));
  EXPECT_TRUE(canBeAdjusted(*adjustor));
  openRemote("222");  // a second tab in the same window
  ASSERT_TRUE(windows_test::Windows::waitFor([&] { return remoteTabs() == 2; }));
  // The same adjustor is asked without another updateScreen: the tab count is looked up at the
  // time of the question.
  EXPECT_FALSE(canBeAdjusted(*adjustor)) << "two remote tabs";
}

// The clamped result (-4, -59), moved by 100 each way, gives (96, 41). The right and bottom edges,
// 96 + 1924 = 2020 and 41 + 1139 = 1180, lie on those of the visible frame, 100 + 1920 and 125 +
// 1055.
TEST_F(WindowFitTest, FitsTheFrameAroundTheDisplayOnTheVisibleFrameAndMarksItNotMaximised) {
  // The frame (0, 0, 1000, 800) with a content view of 998 x 771 on a screen whose visible frame is
  // (0, 25, 1920, 1080) ends at (-4, -59, 1920, 1080). The offscreen platform moves a framed window that
  // starts left of or above 0, so the screen and the frames stand 100 further right and down.
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{100, 100, 1920, 1080, 100, 125, 1920, 1055}});
  ASSERT_TRUE(placeWindow(QRectF(100, 100, 1000, 800)));
  // Set beforehand so that the check at the end sees the fit clear it.
  state().setMaximized(true);
  auto adjustor = makeAdjustor();
  // The expected size holds for an unscaled image only, so another scale stops the test here.
  ASSERT_EQ(ffi->canvasModel->scale, 1.0);
  // The content size is passed in to have a decoration of 2 x 29 whatever the test platform draws
  // around the window.
  ASSERT_TRUE(runIn(adjustor->doAdjustWindow(QSizeF(998, 771))));
  EXPECT_EQ(windows_test::frameOf(subWindow()), QRect(QPoint(96, 41), QSize(1924, 1139)))
      << "left, top, right, bottom: 96, 41, 2020, 1180";
  EXPECT_FALSE(state().isMaximized.get());
}

TEST_F(WindowFitTest, InFullScreenLeavesItFirstAndKeepsToTheWholeFrame) {
  // The frame and the content view are read as the window leaves full screen: both the full screen's. The
  // fitted window, centred on it, would reach above the screen: in full screen it may reach the screen's
  // top, otherwise only the visible frame's.
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 2560, 1440, 0, 25, 2560, 1415}});
  // Both rounds start from the same placed frame. Windowed, its centre is (500, 400), so a 1922 x
  // 1110 window would start at (-461, -155); it is moved to left 0 and to top 25, where the
  // visible frame begins.
  for (bool fullscreen : {true, false}) {
    SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
    setFullscreen(false);
    // Placed after leaving full screen and before entering it again, so the second round does not
    // inherit the first one's fitted frame.
    ASSERT_TRUE(placeWindow(QRectF(0, 0, 1000, 800)));
    setFullscreen(fullscreen);
    exits = 0;
    auto adjustor = makeAdjustor();
    ASSERT_TRUE(runIn(adjustor->doAdjustWindow()));
    // The callback is expected in the windowed round too, where there is no full screen to leave.
    EXPECT_EQ(exits, 1) << "the fit asks to leave full screen without waiting";
    EXPECT_FALSE(state().fullscreen.get());
    ASSERT_TRUE(windows_test::Windows::waitFor([&] { return !subWindow()->isFullScreen(); }));
    const QRect fitted(0, fullscreen ? 0 : 25, 1922, 1110);
    EXPECT_TRUE(windows_test::Windows::waitFor([&] { return windows_test::frameOf(subWindow()) == fitted; }));
    // Repeats the awaited condition because this form prints the actual frame when it fails.
    EXPECT_EQ(windows_test::frameOf(subWindow()), fitted);
  }
}

TEST_F(WindowFitTest, WithoutTheMainWindowsScreenNothingIsOfferedOrMoved) {
  // The main window stands on no screen of the list: it answers "".
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{90000, 0, 1920, 1080, 90000, 25, 1920, 1055}});
  // A known frame other than the default makes an unwanted move visible.
  ASSERT_TRUE(placeWindow(QRectF(10, 20, 1000, 800)));
  auto adjustor = makeAdjustor();
  ASSERT_TRUE(runIn(adjustor->updateScreen()));
  EXPECT_FALSE(adjustor->screen());
  EXPECT_FALSE(canBeAdjusted(*adjustor));
  // The fit still runs to its end: without a screen it neither moves the window nor asks to leave
  // full screen.
  ASSERT_TRUE(runIn(adjustor->doAdjustWindow(QSizeF(998, 771))));
  EXPECT_EQ(windows_test::frameOf(subWindow()), QRect(10, 20, 1000, 800));
  EXPECT_EQ(exits, 0);
}

TEST_F(WindowFitTest, TheDisplayMenuOffersAdjustWindowAndItsEntryFitsTheWindow) {
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 2560, 1440, 0, 25, 2560, 1415}});
  ASSERT_TRUE(placeWindow(QRectF(300, 200, 1000, 800)));
  setViewStyle("adaptive");
  openDisplayMenu();
  // An absent entry can't be waited for, so the menu gets a fixed time in which a late one would
  // appear.
  test_support::pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(entry("adjustWindow"), nullptr) << "adaptive";
  choose("view:original");
  // Opened afresh after the change of style, so the entry is looked for under the original style.
  openDisplayMenu();
  ASSERT_TRUE(windows_test::Windows::waitFor([&] { return entry("adjustWindow") != nullptr; }));
  auto label = dynamic_cast<QLabel*>(entry("adjustWindow")->child());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), common::translate(sub(), "Adjust Window"));
  const QSize content = sub().view()->size();
  const QRect before = windows_test::frameOf(subWindow());
  choose("adjustWindow");
  // The decoration is taken from the window as it was before the fit, then 1922 x 1110 is added,
  // so the check does not depend on how thick the platform's frame is.
  const QSize fitted(before.width() - content.width() + 1922, before.height() - content.height() + 1110);
  EXPECT_TRUE(windows_test::Windows::waitFor([&] { return windows_test::frameOf(subWindow()).size() == fitted; }))
      << "the window shows the display with its edges";
}

TEST_F(WindowFitTest, ThreeSecondsAfterAChangeTheWindowFitsTheNewSizeOnlyWhenAppliedAndAdjustable) {
  engine::setScreenListForTest(std::vector<engine::ScreenSpec>{{0, 0, 2560, 1440, 0, 25, 2560, 1415}});
  ASSERT_TRUE(placeWindow(QRectF(300, 200, 1000, 800)));
  // Stands in place before a resolution is chosen, so the delay after the change is measured on
  // this clock and not in real time.
  engine::ManualClock clock;
  struct Case {
    const char* what;
    std::string viewStyle;
    bool peerApplies;
    std::string choice;
    int width, height;
    bool refits;
  };
  // The order matters. The first case leaves the display at 1600 x 900, so the second really
  // changes it back to 1920 x 1080; the third asks for 1600 x 900 and the peer stays where it is.
  const std::vector<Case> cases = {
      {"applied, original style", "original", true, "resolution:1600x900", 1600, 900, true},
      {"applied, adaptive style", "adaptive", true, "resolution:1920x1080", 1920, 1080, false},
      {"not applied", "original", false, "resolution:1600x900", 1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setViewStyle(c.viewStyle);
    kestrio::standin::control::setPeerDisplayModes({.supported = {{1920, 1080}, {1600, 900}},
                                                    .originalWidth = 1920,
                                                    .originalHeight = 1080,
                                                    .applies = c.peerApplies});
    // The call log grows from case to case, so the wait below looks for one more than before.
    const size_t asked = kestrio::standin::control::callsOf("session_change_resolution").size();
    openDisplayMenu();
    choose("resolution");
    choose(c.choice);
    // In the refused case the width is 1920 already, and the extra call alone tells that the
    // request went out.
    ASSERT_TRUE(windows_test::Windows::waitFor([&] {
      return kestrio::standin::control::callsOf("session_change_resolution").size() == asked + 1 &&
             ffi->ffiModel->_shownRect->width() == c.width;
    }));
    const QRect before = windows_test::frameOf(subWindow());
    const QSize content = sub().view()->size();
    // 2999 ms and then 1 ms more make exactly 3 s. The real-time pump in between gives a fit that
    // comes too early the chance to show.
    clock.advance(std::chrono::milliseconds(2999));
    test_support::pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(windows_test::frameOf(subWindow()), before) << "not before 3 s";
    clock.advance(std::chrono::milliseconds(1));
    // The edges add 2 to the width and 30 to the height: 1600 x 900 needs a content of 1602 x 930,
    // plus the decoration the window already has.
    const QSize fitted(before.width() - content.width() + c.width + 2, before.height() - content.height() + c.height + 30);
    if (c.refits) {
      EXPECT_TRUE(windows_test::Windows::waitFor([&] { return windows_test::frameOf(subWindow()).size() == fitted; }));
    } else {
      test_support::pumpFor(std::chrono::milliseconds(300));
      EXPECT_EQ(windows_test::frameOf(subWindow()), before);
    }
  }
}

}  // namespace
}  // namespace toolbar_test
