/*
 * Opens a remote tab page on the simulated peer and follows it from the first painted frame to its
 * deletion. The tests dispatch window events by name and check the wakelock and the focus state
 * after each, then close the tab to see that it lets both the lock and the events go. The last
 * test reverses the usual order of teardown, so that the page outlives its window and its timers
 * come due without one.
 */
#include <QApplication>
#include <QPointer>

#include "common/widgets/overlay/overlay.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "libkestrio/simulated_peer.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "models/wakelock_manager.h"
#include "utils/window_events.h"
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
  // The image is copied because the pointer may be stale by the next pass; QImage's comparison
  // looks at size and pixels, so only a changed picture ends the wait below.
  const QImage first = *painted();
  ASSERT_TRUE(test_support::pumpUntil([&] {
    const QImage* now = painted();
    return now && *now != first;
  }, 3s)) << "the pictures move";
  EXPECT_EQ(first.size(), QSize(1920, 1080));
  EXPECT_NE(dynamic_cast<widgets::BlockableOverlay*>(remote->content()), nullptr)
      << "after the first frame the page stands in one overlay host";
}

TEST_F(RemoteWindowTest, ThePageFollowsItsWindowsEventsUntilItCloses) {
  // The option is stored before the tab opens, so that the page already holds the lock when it is
  // first checked.
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("keep-awake-during-outgoing-sessions", "Y"));
  open({{"windowId", 1}, {"id", "123456789"}});
  ASSERT_NE(page->page("123456789"), nullptr);
  ASSERT_TRUE(models::WakelockManager::isOn(window()));
  struct Step {
    const char* event;
    bool awake, focused;
  };
  // The steps build on each other. Blur takes the focus but leaves the lock, minimize releases the
  // lock, restore takes it again without giving the focus back, and only the focus event does
  // that.
  for (const Step& s : {Step{"blur", true, false}, Step{"minimize", false, false}, Step{"restore", true, false},
                        Step{"focus", true, true}}) {
    SCOPED_TRACE(s.event);
    utils::multiWindowEvents(window()).dispatch(s.event);
    EXPECT_EQ(models::WakelockManager::isOn(window()), s.awake);
    EXPECT_EQ(state_model::stateGlobal(window()).isFocused.get(), s.focused);
  }
  page->tabController()->closeBy("123456789");
  // Deferred deletions are run by hand here, so the closed page is destroyed now and not at some
  // later return to the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !models::WakelockManager::isOn(window()); }, 3s))
      << "the closed page let the lock go";
  utils::multiWindowEvents(window()).dispatch("restore");
  EXPECT_FALSE(models::WakelockManager::isOn(window())) << "a closed page no longer listens";
}

TEST_F(RemoteWindowTest, APageDeletedAfterItsWindowEndsQuietly) {
  standin::control::simulatePeer({.framesPerSecond = 30});
  open({{"windowId", 1}, {"id", "123456789"}});
  ASSERT_NE(page->page("123456789"), nullptr);
  // The window goes while its closed page still waits for deletion; the page's timers come due meanwhile.
  QPointer<desktop::ConnectionTabPage> pending = std::exchange(page, nullptr);
  pending->deleteLater();
  // The base's version is called directly because the fixture's own TearDown would first delete
  // the page, and this test needs the window to go first.
  SessionTest::TearDown();
  test_support::pumpFor(desktop::kMaximizedCheckDelay + 100ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pending.isNull());
  // The session is set up again so that the regular TearDown after the test finds one to take
  // down.
  SessionTest::SetUp();
}

}  // namespace
