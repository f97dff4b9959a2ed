// Pictures of the camera and port-forward windows for people to look at: build/screens/<name>.png, the tab
// page shown in its window's view.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "common/overlay_host.h"
#include "common/shared_state.h"
#include "desktop/pages/camera_image.h"
#include "desktop/pages/port_forward_page.h"
#include "desktop/pages/port_forward_tab_page.h"
#include "desktop/pages/view_camera_page.h"
#include "desktop/pages/view_camera_tab_page.h"
#include "engine/engine.h"
#include "libkestrio/simulated_peer.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "session_fixture.h"
#include "support/echo_server.h"
#include "support/screenshot.h"

using namespace session_test;

namespace {

// Both tests build a tab page by hand, hang it in the window's view with place, drive it until
// there is something to see, then call shoot. From place on, the fixture owns the page through
// root.
class SessionWindowScreens : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    kestrio::standin::control::simulatePeer({.framesPerSecond = 30});
  }
  // The page goes before the base teardown, and the short pump lets work queued by its destructor
  // run in between. Deleting a null root does nothing, so a test that never reached place can end
  // here too.
  void TearDown() override {
    delete root;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  // root is set before the check on the view, so the page is freed even when that check fails. The
  // ASSERT leaves this helper, not the test that called it.
  void place(QWidget* page, QSize size) {
    root = page;
    QWidget* view = window().view();
    ASSERT_NE(view, nullptr);
    QWidget* covered = common::windowOverlay(window())->covered();
    // A widget takes one layout; Qt refuses a second, so one that is already there is reused.
    if (!covered->layout()) new QVBoxLayout(covered);
    covered->layout()->setContentsMargins(0, 0, 0, 0);
    covered->layout()->addWidget(page);
    view->resize(size);
    view->show();
  }
  void shoot(const std::string& name) {
    QWidget* view = window().view();
    view->repaint();
    test_support::pumpFor(50ms);
    norvane_test::saveScreen(*view, name);
  }
  QWidget* root = nullptr;
};

TEST_F(SessionWindowScreens, TheCameraWindowWithTwoTabs) {
  auto tabs = new desktop::ViewCameraTabPage(window(), {{"windowId", 1}, {"id", "123456789"}});
  place(tabs, {1000, 640});
  // The page is passed as an argument because a coroutine copies its parameters into its frame,
  // while captures would die with the temporary lambda.
  run([](desktop::ViewCameraTabPage* p) -> QCoro::Task<> {
    engine::EncodableValue answer =
        co_await p->handleCall("new_view_camera", nlohmann::json{{"id", "987654321"}}.dump(), 0);
    (void)answer;
  }(tabs));
  desktop::ViewCameraPage* camera = tabs->page("987654321");
  ASSERT_NE(camera, nullptr);
  // Each pointer is tested before the next is read, since the wait starts before the first frame
  // has arrived.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return camera->imagePaint() && camera->imagePaint()->painterView() &&
           camera->imagePaint()->painterView()->image() != nullptr &&
           shared_state::ConnectionTypeState::find(window(), "987654321").isValid();
  }, 5s));
  test_support::pumpFor(300ms);
  shoot("camera-window");
}

TEST_F(SessionWindowScreens, ThePortForwardWindowWithTwoTunnels) {
  norvane_test::EchoServer echo;
  auto tabs = new desktop::PortForwardTabPage(window(), {{"windowId", 1}, {"id", "123456789"}, {"isRDP", false}});
  place(tabs, {900, 560});
  desktop::PortForwardPage* page = tabs->page("123456789");
  ASSERT_NE(page, nullptr);
  const std::vector<std::pair<std::string, int>> tunnels = {{"", echo.port()}, {"127.0.0.1", 22}};
  for (const auto& [host, remote] : tunnels) {
    QTest::keyClicks(page->findChild<QLineEdit*>("localPortField"),
                     QString::number(norvane_test::freeLoopbackPort()));
    QTest::keyClicks(page->findChild<QLineEdit*>("remoteHostField"), QString::fromStdString(host));
    QTest::keyClicks(page->findChild<QLineEdit*>("remotePortField"), QString::number(remote));
    // Taken before the click, so the wait asks for exactly one more tunnel whatever the page
    // listed before.
    const size_t before = page->tunnels().size();
    QTest::mouseClick(page->findChild<QPushButton*>("addTunnel"), Qt::LeftButton);
    ASSERT_TRUE(test_support::pumpUntil([&] { return page->tunnels().size() == before + 1; }, 3s));
  }
  test_support::pumpFor(200ms);
  shoot("port-forward-window");
}

}  // namespace
