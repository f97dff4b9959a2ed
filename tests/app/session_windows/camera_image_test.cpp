// The camera picture's view: where the picture goes, when it scrolls, and how its textures are placed.
#include <QScrollBar>

#include "desktop/pages/camera_image.h"
#include "desktop/pages/image_scroll.h"
#include "desktop/pages/texture_view.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/texture_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// Checks how the camera view turns canvas size, picture size, overflow flag and scroll style into
// a layout, and where it then puts the picture or its textures. The helper show() makes a new
// session, writes the model fields directly, and only then builds the view and calls rebuild(), so
// the layout rests on those values. The test with several displays sets up its session by hand and
// rebuilds after each change of view style. The session and the hover flag are fixture members
// because the view is built from both.
class CameraImageTest : public SessionTest {
 protected:
  struct View {
    double width, height;
    double contentWidth, contentHeight;  // the shown displays' rectangle at scale 1
    // Handed to the canvas as given and not worked out from the sizes here, so a case must set it
    // to match its numbers.
    bool overflow = false;
    models::ScrollStyle style = models::ScrollStyle::scrollbar;
  };
  std::unique_ptr<desktop::CameraImagePaint> show(const View& v) {
    session = newSession();
    models::CanvasModel& canvas = *session->canvasModel;
    canvas.size = QSizeF(v.width, v.height);
    canvas.scale = 1;
    // An offset that is neither zero nor a centred position, so a picture drawn at the canvas
    // offset can be told from one drawn at the corner.
    canvas.x = 7;
    canvas.y = 3;
    canvas.scrollStyle = v.style;
    session->ffiModel->_shownRect = QRectF(0, 0, v.contentWidth, v.contentHeight);
    setDisplays(*session, {models::Display{.x = 0, .y = 0, .width = int(v.contentWidth), .height = int(v.contentHeight)}});
    session->ffiModel->pi->currentDisplay = 0;
    canvas.imageOverflow.set(v.overflow);
    auto view = std::make_unique<desktop::CameraImagePaint>(session, over, nullptr);
    // A widget gets at least one pixel each way, while canvas.size keeps the zero that leads to
    // the empty layout.
    view->resize(QSizeF(v.width, v.height).toSize().expandedTo(QSize(1, 1)));
    view->show();
    view->rebuild();
    return view;
  }
  std::shared_ptr<models::FFI> session;
  engine::Observable<bool> over{false};
};

TEST_F(CameraImageTest, OverflowingPicturesScrollAndNarrowerOnesAreCentred) {
  using Layout = desktop::CameraImagePaint::Layout;
  struct Case {
    const char* name;
    View view;
    Layout layout;
    QPoint blank;
    bool horizontalBar, verticalBar;
  };
  // The spare space is halved on the side that fits: 1000 - 900 leaves 50 on the left, 600 - 500
  // leaves 50 on top. A side gets a bar once the picture is larger, even by one pixel as with 1001
  // in 1000.
  const std::vector<Case> cases = {
      {"narrower, taller", {1000, 600, 900, 800, true}, Layout::scrollBars, {50, 0}, false, true},
      {"one pixel wider", {1000, 600, 1001, 500, true}, Layout::scrollBars, {0, 50}, true, false},
      {"both overflow", {1000, 600, 1200, 700, true}, Layout::scrollBars, {0, 0}, true, true},
      {"scrolledge is a bar style", {1000, 600, 900, 800, true, models::ScrollStyle::scrolledge}, Layout::scrollBars,
       {50, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = show(c.view);
    ASSERT_EQ(view->layout(), c.layout);
    EXPECT_EQ(view->blank(), c.blank);
    EXPECT_EQ(view->content()->geometry(), QRect(c.blank, QSize(int(c.view.contentWidth), int(c.view.contentHeight))));
    desktop::ImageScrollArea* area = view->scrollArea();
    ASSERT_NE(area, nullptr);
    // Compares the policy, which the layout sets, and not whether a bar is visible at the moment.
    EXPECT_EQ(area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.horizontalBar);
    EXPECT_EQ(area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.verticalBar);
    ASSERT_NE(view->painterView(), nullptr);
    // With bars the scroll area does the moving, so the canvas offset of 7 must not be added
    // again.
    EXPECT_EQ(view->painterView()->painter().x, 0) << "the picture starts at the content's corner";
  }
}

TEST_F(CameraImageTest, AScrollAutoOverflowIsDrawnAtTheCanvasOffsetAndAnEmptyViewShowsNothing) {
  using Layout = desktop::CameraImagePaint::Layout;
  // The picture overflows here as well, but this style gets no bars and is drawn at the canvas
  // offset.
  auto view = show({1000, 600, 1500, 900, true, models::ScrollStyle::scrollauto});
  EXPECT_EQ(view->layout(), Layout::atOffset);
  EXPECT_EQ(view->scrollArea(), nullptr) << "no bars";
  ASSERT_NE(view->painterView(), nullptr);
  EXPECT_EQ(view->painterView()->painter().x, 7);
  EXPECT_EQ(view->painterView()->painter().y, 3);

  auto empty = show({0, 600, 1500, 900, false});
  EXPECT_EQ(empty->layout(), Layout::empty);
  EXPECT_EQ(empty->content(), nullptr);
}

TEST_F(CameraImageTest, AllDisplaysAreTexturesPlacedByPositionAndOriginalIsUnfiltered) {
  session = newSession();
  models::CanvasModel& canvas = *session->canvasModel;
  canvas.size = QSizeF(1000, 600);
  canvas.scale = 0.5;
  canvas.x = 10;
  canvas.y = 20;
  setDisplays(*session, {models::Display{.x = -1920, .y = 0, .width = 1920, .height = 1080},
                         models::Display{.x = 0, .y = 100, .width = 1280, .height = 720}});
  // -1 selects all displays together.
  session->ffiModel->pi->currentDisplay = -1;
  // The union of both displays: 1920 + 1280 = 3200 wide from x = -1920, and 1080 high because the
  // second one ends at 100 + 720 = 820.
  session->ffiModel->_shownRect = QRectF(-1920, 0, 3200, 1080);
  // With the texture option off, showing all displays has to be what turns texture mode on.
  ASSERT_FALSE(session->imageModel->useTextureRender);
  desktop::CameraImagePaint view(session, over, nullptr);
  view.resize(1000, 600);
  view.show();
  view.rebuild();
  ASSERT_TRUE(view.textureMode()) << "all displays are drawn with textures";
  ASSERT_EQ(view.textureViews().size(), 2u);
  EXPECT_EQ(view.textureViews()[0]->geometry(), QRect(10, 20, 960, 540));
  // Positions count from the left edge of the union: (0 + 1920) * 0.5 = 960 and 100 * 0.5 = 50,
  // each added to the canvas offset of 10 and 20. The size 1280 x 720 halves to 640 x 360.
  EXPECT_EQ(view.textureViews()[1]->geometry(), QRect(10 + 960, 20 + 50, 640, 360));
  EXPECT_NE(session->textureModel->controls.count(1), 0u) << "a control for each display";

  struct Style {
    const char* name;
    bool unfiltered;
  };
  for (const Style& s : {Style{"original", true}, Style{"adaptive", false}}) {
    SCOPED_TRACE(s.name);
    canvas.viewStyle.style = s.name;
    // The new style is applied by a rebuild, and the texture list is fetched again after it.
    view.rebuild();
    for (desktop::TextureView* texture : view.textureViews()) EXPECT_EQ(texture->smooth(), !s.unfiltered);
  }
}

}  // namespace
