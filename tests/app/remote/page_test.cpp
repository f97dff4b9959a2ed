#include <QApplication>
#include <QPointer>

#include "common/widgets/overlay/overlay.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "libkestrio/simulated_peer.h"
#include "remote_window_fixture.h"

using namespace session_test;
namespace standin = kestrio::standin;

namespace {

TEST_F(RemoteWindowTest, ThePeersMovingScreenIsPainted) {
  standin::control::simulatePeer({.framesPerSecond = 30});
  open({{"windowId", 1}, {"id", "123456789"}});
  desktop::RemotePage* remote = page->page("123456789");
  ASSERT_NE(remote, nullptr);
  // The page builds its body again after the first frame: the painter is looked up on every pass.
  const auto painted = [&]() -> const QImage* {
    auto* paint = remote->imagePaint();
    return paint && paint->painterView() ? paint->painterView()->image() : nullptr;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return painted() != nullptr; }, 5s)) << "a frame reaches the painter";
  const QImage first = *painted();
  ASSERT_TRUE(test_support::pumpUntil([&] {
    const QImage* now = painted();
    return now && *now != first;
  }, 3s)) << "the pictures move";
  EXPECT_EQ(first.size(), QSize(1920, 1080));
  EXPECT_NE(dynamic_cast<widgets::BlockableOverlay*>(remote->content()), nullptr)
      << "after the first frame the page stands in one overlay host";
}

TEST_F(RemoteWindowTest, APageDeletedAfterItsWindowEndsQuietly) {
  standin::control::simulatePeer({.framesPerSecond = 30});
  open({{"windowId", 1}, {"id", "123456789"}});
  ASSERT_NE(page->page("123456789"), nullptr);
  // The window goes while its closed page still waits for deletion; the page's timers come due meanwhile.
  QPointer<desktop::ConnectionTabPage> pending = std::exchange(page, nullptr);
  pending->deleteLater();
  SessionTest::TearDown();
  test_support::pumpFor(desktop::kMaximizedCheckDelay + 100ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pending.isNull());
  SessionTest::SetUp();
}

}  // namespace
