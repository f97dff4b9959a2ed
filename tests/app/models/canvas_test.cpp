#include "common/shared_state.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/texture_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

TEST(ViewStyle, SizesCompareToTwoDecimals) {
  // Sizes match when they agree after rounding to two decimals: 1280.004 and 1280.001 both become
  // 1280.00, while 1280.014 becomes 1280.01 and differs. The style text and the whole-number
  // display sizes have to match exactly.
  const models::ViewStyle base{"adaptive", 1280.004, 720.0, 1920, 1080};
  struct Case {
    const char* what;
    models::ViewStyle other;
    bool equal;
  };
  const Case cases[] = {
      {"third decimal of the width", {"adaptive", 1280.001, 720.0, 1920, 1080}, true},
      {"width differs by 0.01", {"adaptive", 1280.014, 720.0, 1920, 1080}, false},
      {"height differs by 0.01", {"adaptive", 1280.004, 720.01, 1920, 1080}, false},
      {"another style", {"original", 1280.004, 720.0, 1920, 1080}, false},
      {"another display", {"adaptive", 1280.004, 720.0, 1920, 1081}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base == c.other, c.equal) << c.what;
    // Equal values must hash alike or a hashed lookup would miss them. Unequal values may share a
    // hash, so nothing is asked of them.
    if (c.equal) {
      EXPECT_EQ(base.hash(), c.other.hash()) << c.what;
    }
  }
  EXPECT_EQ(models::ViewStyle::defaultViewStyle(), (models::ViewStyle{"", 1080.0, 720.0, 1080, 720}));
  // The adaptive scale is the smaller ratio: the width gives 1280.004 / 1920 = 0.666669 and the
  // height 720 / 1080 = 0.666667, so the height decides.
  EXPECT_DOUBLE_EQ(base.scale(), 720.0 / 1080);
  EXPECT_EQ((models::ViewStyle{"original", 1280, 720, 1920, 1080}.scale()), 1.0);
}

TEST(ScrollStyle, ReadsItsThreeTextsOnly) {
  for (auto style : {models::ScrollStyle::scrollbar, models::ScrollStyle::scrollauto, models::ScrollStyle::scrolledge}) {
    EXPECT_EQ(models::scrollStyleFromString(models::scrollStyleText(style)), style);
  }
  // The failure line is reached if nothing is thrown, so a silent fallback to some default style
  // would fail here too.
  try {
    models::scrollStyleFromString("scrollsideways");
    ADD_FAILURE() << "an unknown text is refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Unknown ScrollStyle string value: 'scrollsideways'");
  }
}

class CanvasTest : public SessionTest {};

TEST_F(CanvasTest, TheSessionStylesAreReadAndKept) {
  auto ffi = newSession();
  int notices = 0;
  auto subscription = ffi->canvasModel->listen([&] { ++notices; });
  control::script("session_get_view_style", kestrio::standin::Answer{"original"});
  control::script("session_get_scroll_style", kestrio::standin::Answer{"scrollbar"});
  // A scroll other than 0 is needed first, or the reset by the new style could not be seen.
  ffi->canvasModel->setScrollPercent(0.5, 0.25);
  run(ffi->canvasModel->updateViewStyle());
  EXPECT_EQ(ffi->canvasModel->viewStyle.style, "original");
  EXPECT_EQ(ffi->canvasModel->scrollX, 0) << "a new style starts unscrolled";
  // The first update put the scroll back to 0, so it is set again before the same style is read a
  // second time.
  ffi->canvasModel->setScrollPercent(0.5, 0.25);
  run(ffi->canvasModel->updateViewStyle());
  EXPECT_EQ(ffi->canvasModel->scrollX, 0.5) << "the same style keeps the scroll";
  run(ffi->canvasModel->updateScrollStyle());
  EXPECT_EQ(ffi->canvasModel->scrollStyle, models::ScrollStyle::scrollbar);
  EXPECT_EQ(ffi->canvasModel->scrollX, 0);
  // Five model calls have been made by now for two notices, so a listener cannot count on one
  // notice per call.
  EXPECT_EQ(notices, 2);

  // A null answer means the core has no stored value: the style read earlier stays, and the edge
  // thickness stays at its start value of 100.
  control::script("session_get_view_style", kestrio::standin::Answer{nullptr});
  run(ffi->canvasModel->updateViewStyle());
  EXPECT_EQ(ffi->canvasModel->viewStyle.style, "original") << "none changes nothing";
  control::script("session_get_edge_scroll_edge_thickness", kestrio::standin::Answer{nullptr});
  run(ffi->canvasModel->initializeEdgeScrollEdgeThickness());
  EXPECT_EQ(ffi->canvasModel->edgeScrollEdgeThickness, 100);

  ffi->canvasModel->update(3, 4, 2);
  EXPECT_EQ(notices, 3);
  ffi->canvasModel->clear();
  EXPECT_EQ(ffi->canvasModel->viewStyle, models::ViewStyle::defaultViewStyle());
  EXPECT_EQ(ffi->canvasModel->scale, 1.0);
  EXPECT_EQ(notices, 3) << "clearing does not notify";
}

TEST_F(CanvasTest, ATextureSwitchFollowsTheCurrentDisplayOfASingleSessionPeer) {
  auto ffi = startedSession();
  shared_state::initSharedStates(window(), "123");
  // The control keeps both ids side by side and shows the one of its current type: 4 while it
  // renders from pixel buffers, 9 once it is switched to GPU.
  ffi->textureModel->ensureControl(1).setGpuTextureId(9);
  ffi->textureModel->ensureControl(1).setRgbaTextureId(4);
  EXPECT_EQ(ffi->textureModel->controls.at(1)->textureId.get(), 4);
  ffi->textureModel->setTextureType(1, true);
  EXPECT_EQ(ffi->textureModel->controls.at(1)->textureId.get(), 9);
  // The switch named display 1, yet display 0 gets a control too, because it is the current
  // display. The fatal check keeps at(0) below from throwing.
  ASSERT_TRUE(ffi->textureModel->controls.count(0));
  EXPECT_TRUE(ffi->textureModel->controls.at(0)->isGpuTexture);

  // Display 0 is still on GPU from the call above, so its unchanged flag shows that this switch
  // left it alone.
  ffi->ffiModel->pi->isSupportMultiUiSession = true;
  ffi->textureModel->setTextureType(1, false);
  EXPECT_FALSE(ffi->textureModel->controls.at(1)->isGpuTexture);
  EXPECT_TRUE(ffi->textureModel->controls.at(0)->isGpuTexture) << "a multi-session peer switches only display 1";
}

}  // namespace

namespace {

class TextureDisposeTest : public SessionTest {
 protected:
  // Display 1's textures in place of the ones the session's start made for display 0.
  void addTextures(models::FFI& ffi) {
    ffi.textureModel->pixelbufferTextures.clear();
    ffi.textureModel->gpuTextures.clear();
    auto pixelbuffer = std::make_shared<models::PixelbufferTexture>();
    pixelbuffer->textureKey = 5;
    pixelbuffer->display = 1;
    pixelbuffer->sessionId = ffi.sessionId;
    pixelbuffer->textureId = 12;
    ffi.textureModel->pixelbufferTextures[1] = pixelbuffer;
    auto gpu = std::make_shared<models::GpuTexture>();
    gpu->supported = true;
    gpu->sessionId = ffi.sessionId;
    gpu->textureId = 3;
    gpu->display = 1;
    gpu->registeredId = 3;
    gpu->output = 77;
    ffi.textureModel->gpuTextures[1] = gpu;
  }
};

TEST_F(TextureDisposeTest, APageThatClosesTheSessionWithdrawsItsTexturesFromTheCoreFirst) {
  auto ffi = startedSession();
  addTextures(*ffi);
  UiLog log;
  run(ffi->textureModel->onRemotePageDispose(true));
  const auto names = callNames();
  std::vector<std::string> registers;
  for (const auto& name : names) {
    // rfind from position 0 is a test for the prefix; other core calls made since the session
    // started are left out of the list.
    if (name.find("_texture") != std::string::npos && name.rfind("session_register", 0) == 0) registers.push_back(name);
  }
  EXPECT_EQ(registers, (std::vector<std::string>{"session_register_pixelbuffer_texture", "session_register_gpu_texture"}));
  // A registration with pointer 0 withdraws the texture, here for display 1. The core must drop
  // the pointer before the texture is destroyed, or it could still write to it.
  EXPECT_EQ(argsOf("session_register_pixelbuffer_texture").at(0), nlohmann::json({uuidText(ffi->sessionId), 1, 0}));
  EXPECT_TRUE(log.contains("destroy pixelbuffer texture: peerId: 123 display:1, textureId:12"));
  EXPECT_TRUE(log.contains("destroy gpu texture: peerId: 123 display:1, textureId:3, output:77"));
  // The value -1 marks a destroyed texture; the entry itself stays in the map, so at(1) still
  // finds it.
  EXPECT_EQ(ffi->textureModel->pixelbufferTextures.at(1)->textureKey, -1);
  EXPECT_EQ(ffi->textureModel->gpuTextures.at(1)->textureId, -1);
  EXPECT_EQ(ffi->textureModel->pixelbufferTextures.size(), 1u) << "the maps are not emptied";
}

TEST_F(TextureDisposeTest, AMovedPageLeavesTheCoreItsTextures) {
  auto ffi = startedSession();
  addTextures(*ffi);
  // With false the session goes on elsewhere, so the page destroys its own textures but sends the
  // core no zero pointer, which could undo a registration made by the new page.
  run(ffi->textureModel->onViewCameraPageDispose(false));
  EXPECT_TRUE(argsOf("session_register_pixelbuffer_texture").empty());
  EXPECT_TRUE(argsOf("session_register_gpu_texture").empty());
  EXPECT_EQ(ffi->textureModel->pixelbufferTextures.at(1)->textureKey, -1);
}

}  // namespace
