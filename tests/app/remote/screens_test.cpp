// Pictures of the remote window for people to look at: build/screens/remote-<name>.png, the tab page shown
// in its window's view so that menus stand over it.
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "appkit/window.h"
#include "common/overlay_host.h"
#include "common/shared_state.h"
#include "desktop/pages/relative_mouse_mode_hint.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/plugins/multi_window_plugin.h"
#include "host_channel.h"
#include "models/input_model.h"
#include "relative_mouse_state.h"
#include "libkestrio/simulated_peer.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/session_models.h"
#include "models/state_model.h"
#include "session_fixture.h"
#include "support/screenshot.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

// Each test opens tabs, waits until the picture is there and then saves one image of the whole
// window view. The page sits in the widget that the window's overlay covers, so that menus and
// hints are drawn over it and appear in the image.
class RemoteScreens : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    kestrio::standin::control::simulatePeer({.framesPerSecond = 30});
  }
  void TearDown() override {
    delete page;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  // Opens the first peer together with the page and adds the others as tabs in the given order,
  // the way another window would ask for them. peers must hold at least one id.
  void open(QSize size, const std::vector<std::string>& peers) {
    QWidget* view = window().view();
    ASSERT_NE(view, nullptr);
    QWidget* covered = common::windowOverlay(window())->covered();
    page = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", peers.front()}});
    // A QVBoxLayout built with a widget installs itself as that widget's layout, so the object
    // needs no further handling. An existing layout is reused, since a widget can have only one.
    if (!covered->layout()) new QVBoxLayout(covered);
    covered->layout()->setContentsMargins(0, 0, 0, 0);
    covered->layout()->addWidget(page);
    view->resize(size);
    view->show();
    for (size_t i = 1; i < peers.size(); ++i) {
      // The page and the id are passed as parameters and not captured: a coroutine copies its
      // parameters into its own frame, while captures live in the lambda object, which may be gone
      // after the first suspension. The locals method and argument also stay alive in that frame
      // across the co_await.
      run([](desktop::ConnectionTabPage* p, std::string id) -> QCoro::Task<> {
        std::string method = "new_remote_desktop";
        engine::EncodableValue argument = nlohmann::json{{"id", id}}.dump();
        engine::EncodableValue answer = co_await p->handleCall(method, argument, 0);
        (void)answer;
      }(page, peers[i]));
    }
  }
  // Until the tab shows a frame of the peer and its connection kind.
  void waitForPicture(const std::string& peer) {
    desktop::RemotePage* remote = page->page(peer);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(test_support::pumpUntil([&] {
      // Each link is checked on every pass, because the image, its view and the first frame can
      // turn up one after the other.
      return remote->imagePaint() && remote->imagePaint()->painterView() &&
             remote->imagePaint()->painterView()->image() != nullptr &&
             shared_state::ConnectionTypeState::find(window(), peer).isValid();
    }, 5s));
    // Leaves time for changes that follow the first frame to be painted before the picture is
    // taken.
    test_support::pumpFor(300ms);
  }
  void shoot(const std::string& name) {
    QWidget* view = window().view();
    // repaint() draws at once instead of queueing an update, and the short run of the loop lets
    // remaining events settle before the view is saved.
    view->repaint();
    test_support::pumpFor(50ms);
    norvane_test::saveScreen(*view, name);
  }
  desktop::RemotePage* remote(const std::string& peer) { return page->page(peer); }
  desktop::ConnectionTabPage* page = nullptr;
};

TEST_F(RemoteScreens, AnOriginalSizePictureWithScrollBars) {
  // Both styles are scripted before the tab opens, so that the session finds them when it first
  // asks.
  control::script("session_get_view_style", Answer{"original"});
  control::script("session_get_scroll_style", Answer{"scrollbar"});
  open({1000, 640}, {"123456789"});
  waitForPicture("123456789");
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return remote("123456789")->imagePaint()->layout() == desktop::ImagePaint::Layout::scrollBars;
  }, 3s));
  shoot("remote-window-scrollbars");
}

TEST_F(RemoteScreens, TheTabMenuOfTheSecondTab) {
  open({1000, 640}, {"123456789", "987654321"});
  waitForPicture("987654321");
  desktop::RemoteTabChip* chip = nullptr;
  // The chips are told apart by their key, not by their place in the bar.
  for (desktop::RemoteTabChip* c : page->findChildren<desktop::RemoteTabChip*>()) {
    if (c->key() == "987654321") chip = c;
  }
  ASSERT_NE(chip, nullptr);
  const QPointF at(chip->width() / 2.0, chip->height() / 2.0);
  // A press alone is enough, without a release: the menu is expected to be open as soon as
  // sendEvent returns, which the next check relies on by not running the loop.
  QMouseEvent press(QEvent::MouseButtonPress, at, chip->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(chip, &press);
  ASSERT_FALSE(tabbar_widget::openMenus(window()).empty());
  test_support::pumpFor(100ms);
  shoot("remote-tab-menu");
}

TEST_F(RemoteScreens, TheQualityMonitorOverThePicture) {
  // The script answers true to this call, so the check further down finds the monitor switched on.
  control::script("session_get_toggle_option", Answer{true});
  open({1000, 640}, {"123456789"});
  waitForPicture("123456789");
  std::shared_ptr<models::FFI> ffi = remote("123456789")->ffi();
  run(ffi->qualityMonitorModel->checkShowQualityMonitor(ffi->sessionId));
  // The event carries its values as text, and fps is itself a JSON object written as text inside
  // the outer one, hence the raw string.
  const std::string status = nlohmann::json{{"name", "update_quality_status"}, {"speed", "1.52 MB/s"},
                                            {"fps", R"({"0":30})"}, {"delay", "18"}, {"target_bitrate", "4200"},
                                            {"codec_format", "VP9"}, {"chroma", "4:2:0"}}
                                 .dump();
  push(*ffi, kestrio::standin::SessionEvent{status});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->qualityMonitorModel->show(); }, 3s));
  test_support::pumpFor(300ms);
  shoot("remote-quality-monitor");
}

TEST_F(RemoteScreens, TheRelativeMouseHintInTheTabBar) {
  // The channel holds a pointer to this local window, so the mode has to be ended before the test
  // returns and the window is destroyed; the last two lines do that.
  appkit::Window host(QRect(10, 10, 1000, 640));
  launcher::installHostChannel(controller().registrarForPlugin(launcher::kHostRegistrarName), &host);
  engine::registerPlugin<engine::MultiWindowPlugin>(controller().registrarForPlugin(engine::MultiWindowPlugin::kName));
  state_model::stateGlobal(window()).windowId = 0;  // the lock centre is found in this window's frame
  open({1000, 640}, {"123456789", "987654321"});
  // The tab added last is waited for first; only then does the test go back to the first one and
  // wait for its picture too.
  waitForPicture("987654321");
  page->tabController()->jumpToByKey("123456789");
  waitForPicture("123456789");
  std::shared_ptr<models::FFI> ffi = remote("123456789")->ffi();
  // Asked once and without a retry, because the wait above has already made sure of a picture.
  ASSERT_TRUE(ffi->inputModel->setRelativeMouseMode(true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->relativeMouseModeHint()->shown(); }, 3s));
  test_support::pumpFor(300ms);
  shoot("remote-relative-mouse");
  ffi->inputModel->disposeRelativeMouseMode();
  launcher::RelativeMouseState::shared()->disable();
}

}  // namespace
