// Textures of the shown displays: which are made and withdrawn from the core, and a texture-rendering peer
// drawing into them.
#include "common/shared_state.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/texture_view.h"
#include "engine/manual_clock.h"
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"
#include "engine/plugins/texture_rgba_plugin.h"
#include "libkestrio/simulated_peer.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/peer_info.h"
#include "models/texture_model.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// The first three tests start a session, change its current display, and check the result from two
// sides: the registration calls recorded by the core and the model's own pixelbufferTextures map.
// A texture made shows up as a pair such as {0, false}, and its withdrawal as {0, true}. These
// calls arrive while the event loop runs, so a test pumps until the expected number is there
// before it compares. The last test opens a whole page instead and follows frames from the peer
// into the texture its view shows.
class TextureTest : public SessionTest {
 protected:
  // The renderer plugin is added before a test starts its session, so that it is there when the
  // session asks for textures.
  void SetUp() override {
    SessionTest::SetUp();
    engine::PluginRegistrar& registrar = controller().registrarForPlugin(engine::TextureRgbaRendererPlugin::kName);
    registrar.addPlugin(std::make_unique<engine::TextureRgbaRendererPlugin>(registrar));
  }
  // The session's registrations with the core: display and whether the pointer was 0.
  std::vector<std::pair<int, bool>> registrations(const models::FFI& session) {
    std::vector<std::pair<int, bool>> seen;
    // The recorded arguments are session id, display and pointer. Filtering by id keeps out calls
    // of other sessions, and the order of the calls is kept.
    for (const nlohmann::json& args : argsOf("session_register_pixelbuffer_texture")) {
      if (args[0] == uuidText(session.sessionId)) seen.emplace_back(args[1].get<int>(), args[2].get<int64_t>() == 0);
    }
    return seen;
  }
  static std::vector<models::Display> displays(int count) {
    std::vector<models::Display> list;
    // The displays stand side by side: displays(3) puts them at x 0, 1920 and 3840.
    for (int i = 0; i < count; ++i) list.push_back(models::Display{i * 1920.0, 0, 1920, 1080});
    return list;
  }
};

TEST_F(TextureTest, ShowingAnotherDisplayWithdrawsTheLastOneBeforeClosingIt) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  setDisplays(*ffi, displays(3));
  // Display 0 must have its texture before the switch, or there would be nothing to withdraw.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !registrations(*ffi).empty(); }, 3s))
      << "the start display's texture is registered";
  EXPECT_EQ(registrations(*ffi), (std::vector<std::pair<int, bool>>{{0, false}}));
  UiLog log;
  ffi->textureModel->updateCurrentDisplay(1);
  // Three calls in all: display 0 made, display 0 withdrawn, display 1 made. The manual clock has
  // not moved yet, so the withdrawal does not wait for the 100 ms.
  ASSERT_TRUE(test_support::pumpUntil([&] { return registrations(*ffi).size() == 3; }, 3s));
  const auto seen = registrations(*ffi);
  // The search leaves open whether the withdrawal of 0 or the making of 1 comes first.
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<int, bool>{0, true}), seen.end()) << "display 0 withdrawn";
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<int, bool>{1, false}), seen.end()) << "display 1 made";
  EXPECT_FALSE(ffi->textureModel->pixelbufferTextures.count(0));
  EXPECT_FALSE(ffi->textureModel->pixelbufferTextures.count(2)) << "display 2 had none";
  clock.advance(99ms);
  // Pumping gives a close that came due too early the chance to run, so the check below can catch
  // it.
  test_support::pumpFor(20ms);
  EXPECT_FALSE(log.contains("destroy pixelbuffer texture: peerId: 123 display:0")) << "closed only after 100 ms";
  clock.advance(1ms);
  EXPECT_TRUE(test_support::pumpUntil([&] { return log.contains("destroy pixelbuffer texture: peerId: 123 display:0"); },
                                      2s));
}

// The texture of a display left waits 100 ms before its close; the window may end meanwhile.
TEST_F(TextureTest, AWindowEndingWhileATextureWaitsToCloseEndsQuietly) {
  engine::ManualClock clock;
  auto ffi = startedSession();
  setDisplays(*ffi, displays(2));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !registrations(*ffi).empty(); }, 3s));
  ffi->textureModel->updateCurrentDisplay(1);
  ASSERT_TRUE(test_support::pumpUntil([&] { return registrations(*ffi).size() == 3; }, 3s));
  // Torn down by hand while the close is still pending; the clock then passes the 100 ms with the
  // window gone and the session object still held.
  SessionTest::TearDown();
  clock.advance(100ms);
  test_support::pumpFor(50ms);
  ffi.reset();
  // The framework runs TearDown again after the body, so the fixture is set up once more for it.
  SessionTest::SetUp();
}

TEST_F(TextureTest, AllDisplaysMakeATextureEachAndRemoveNone) {
  auto ffi = startedSession();
  setDisplays(*ffi, displays(2));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !registrations(*ffi).empty(); }, 3s));
  ffi->ffiModel->pi->currentDisplay = -1;
  ffi->textureModel->updateCurrentDisplay(-1);
  ASSERT_TRUE(test_support::pumpUntil([&] { return registrations(*ffi).size() == 2; }, 3s));
  // Real time beyond the 100 ms close delay, so that a late withdrawal would show up in the exact
  // comparison.
  test_support::pumpFor(150ms);
  EXPECT_EQ(registrations(*ffi), (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));
  EXPECT_TRUE(ffi->textureModel->pixelbufferTextures.count(0));
  EXPECT_TRUE(ffi->textureModel->pixelbufferTextures.count(1));
}

TEST_F(TextureTest, ATextureRenderingPeerDrawsIntoTheShownTexture) {
  kestrio::standin::control::simulatePeer({.framesPerSecond = 30, .textureRender = true});
  auto page = std::make_unique<desktop::ConnectionTabPage>(window(), nlohmann::json{{"windowId", 1}, {"id", "T"}});
  page->resize(1000, 600);
  page->show();
  desktop::RemotePage* remote = page->page("T");
  ASSERT_NE(remote, nullptr);
  std::shared_ptr<models::FFI> ffi = remote->ffi();
  EXPECT_TRUE(ffi->imageModel->useTextureRender) << "read from the core at the start";
  // Looks the texture up anew at each call and gives null until the image has a texture view, so
  // no pointer is kept while the page is still building.
  auto shownTexture = [&]() -> engine::RgbaTexture* {
    desktop::ImagePaint* image = remote->imagePaint();
    if (!image || !image->texturePath() || image->textureViews().empty()) return nullptr;
    return engine::findRgbaTexture(image->textureViews().front()->textureId());
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownTexture() && shownTexture()->frames() >= 3; }, 5s))
      << "frames reach the texture the view shows";
  EXPECT_FALSE(ffi->ffiModel->waitingForFirstImage.get()) << "a texture notice counts as the first frame";
  EXPECT_EQ(shownTexture()->frame().size(), QSize(1920, 1080));
  EXPECT_EQ(control::frameAddress(uuidText(ffi->sessionId), 0), nullptr) << "no frame is held for the image path";
  page.reset();
  // Real time runs here, and 200 ms covers the 100 ms wait before a close.
  test_support::pumpFor(200ms);  // the textures are withdrawn before they close
}

}  // namespace
