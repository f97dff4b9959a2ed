/*
 * Drives the remote window through its real session, toolbar and window manager, turning queued
 * work into bounded waits. SetUp configures the peer, opens the connection and waits in stages for
 * the window, the page and the first image, so a test begins with a display that can be measured.
 * The helpers run coroutines on the loop, place or restyle the window and look menu entries up
 * afresh at each call. Tests share the page, its session and a counter of requests to leave full
 * screen. TearDown gives up the session before the windows close, then checks that no session
 * object is left.
 */
#pragma once
// A real main window and a real remote window (a sub-window of its own engine) on a simulated peer with
// one 1920 x 1080 display that also runs at 1600 x 900, and ways to shape and read the remote window as the
// window fitting sees it and to use its Display menu.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/shared_state.h"
#include <QApplication>
#include <QTest>

#include "desktop/pages/remote_page.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/screen_adjustor.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "engine/lifetime_guard.h"
#include "libkestrio/peer_display_modes.h"
#include "libkestrio/simulated_peer.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/window_manager.h"
#include "windows_fixture.h"

namespace toolbar_test {

// openRemote connects to this id, and remotePage() compares against it.
inline constexpr const char* kFitPeer = "123456789";

class WindowFitTest : public windows_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The peer and its display modes are set up before openRemote, so the connection meets them
    // from the start.
    kestrio::standin::control::simulatePeer({.framesPerSecond = 2});
    kestrio::standin::control::setPeerDisplayModes(
        {.supported = {{1920, 1080}, {1600, 900}}, .originalWidth = 1920, .originalHeight = 1080});
    windows->realRemoteScreen = true;
    openRemote(kFitPeer);
    ASSERT_TRUE(windows->waitForSub(1));
    ASSERT_TRUE(windows_test::Windows::waitFor([&] { return (page = remotePage()) != nullptr; }));
    ffi = page->ffi();
    // The tests dereference _shownRect and measure the image, so the peer's info, a first image
    // and the rectangle must all be there.
    ASSERT_TRUE(windows_test::Windows::waitFor([&] {
      return ffi->ffiModel->pi->infoReceived.get() && !ffi->ffiModel->waitingForFirstImage.get() &&
             ffi->ffiModel->_shownRect;
    }));
    // The image at its own size.
    setViewStyle("original");
    // The style is set on the session first and the canvas brought up to date after it; the tests
    // count on a canvas scale of 1.
    ASSERT_TRUE(runIn(ffi->canvasModel->updateViewStyle()));
  }
  // Weak references are collected while the registries can still be reached. The fixture's own ffi
  // is dropped before the check, as it would keep the session alive by itself. The null checks
  // cover a SetUp that stopped early.
  void TearDown() override {
    // The windows' own session objects and the page's end with their windows, whatever the core still owes.
    std::vector<std::weak_ptr<models::FFI>> sessions = {ffi};
    if (windows) sessions.push_back(windows->main().registry().find<models::FFI>());
    if (windows && windows->sub(1)) sessions.push_back(sub().registry().find<models::FFI>());
    ffi.reset();
    MainWindowTest::TearDown();
    EXPECT_TRUE(windows_test::Windows::waitFor([&] {
      return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s.expired(); });
    })) << "a session object outlives its window";
  }
  engine::Engine& sub() { return *windows->sub(1); }
  QWidget* subWindow() { return windows->subWindow(1); }
  state_model::StateGlobal& state() { return state_model::stateGlobal(sub()); }
  // Returns null while the view or page is not there yet, so it can be polled. The peer id is
  // compared because a second tab puts another remote page into the same window.
  desktop::RemotePage* remotePage() {
    QWidget* view = sub().view();
    if (!view) return nullptr;
    for (QWidget* child : view->findChildren<QWidget*>()) {
      if (auto found = dynamic_cast<desktop::RemotePage*>(child); found && found->ffi() &&
                                                                   found->ffi()->id == kFitPeer) {
        return found;
      }
    }
    return nullptr;
  }
  int remoteTabs() { return shared_state::RemoteCountState::find(sub()).get(); }
  // An adjustor whose leave-full-screen callback does what the Display menu's does, and counts.
  std::shared_ptr<remote_toolbar::ScreenAdjustor> makeAdjustor() {
    // The callback holds the window's address and this fixture, so the adjustor must not be called
    // after either is gone.
    engine::Engine* w = &sub();
    return std::make_shared<remote_toolbar::ScreenAdjustor>(ffi, [this, w] {
      ++exits;
      state_model::stateGlobal(*w).setFullscreen(false);
    });
  }
  // Runs the task on the loop to its end (bounded).
  template <typename T>
  ::testing::AssertionResult runIn(QCoro::Task<T> task, T* out = nullptr) {
    // An empty result means that the wait ran out; out then keeps the value the caller gave it.
    std::optional<T> value = test_support::runTask(std::move(task), &windows_test::Windows::waitFor);
    if (!value) return ::testing::AssertionFailure() << "the task did not end";
    if (out) *out = std::move(*value);
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult runIn(QCoro::Task<> task) {
    if (windows_test::finish(std::move(task))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the task did not end";
  }
  bool canBeAdjusted(remote_toolbar::ScreenAdjustor& adjustor) {
    bool answer = false;
    EXPECT_TRUE(runIn(adjustor.isWindowCanBeAdjusted(), &answer));
    return answer;
  }
  ::testing::AssertionResult placeWindow(QRectF frame) {
    bool placed = false;
    if (!runIn(utils::WindowManager(sub(), 1).setFrame(frame), &placed) || !placed) {
      return ::testing::AssertionFailure() << "the frame was not set";
    }
    // The answer to setFrame does not show that the widget has moved, so its frame is polled as
    // well. Widget frames are whole numbers: a target at x = 10.5 would never match.
    if (!windows_test::Windows::waitFor([&] { return QRectF(windows_test::frameOf(subWindow())) == frame; })) {
      return ::testing::AssertionFailure() << "the window did not take the frame";
    }
    return ::testing::AssertionSuccess();
  }
  // A failed ASSERT in a void helper leaves the helper only; the calling test records the failure
  // and runs on.
  void setViewStyle(const std::string& style) {
    std::string value = style;
    ASSERT_TRUE(runIn(models::platformFFI(sub()).ffiBind().sessionSetViewStyle(ffi->sessionId, value)));
  }
  void setFullscreen(bool on) {
    state().setFullscreen(on);
    // The state changes first and the widget follows, so later measurements wait for the widget.
    ASSERT_TRUE(windows_test::Windows::waitFor([&] { return subWindow()->isFullScreen() == on; }));
  }

  // The shown menu entry of that name.
  remote_toolbar::ToolbarMenuItem* entry(const std::string& name) {
    for (QWidget* w : sub().view()->findChildren<QWidget*>()) {
      auto item = dynamic_cast<remote_toolbar::ToolbarMenuItem*>(w);
      // Hidden items are skipped, so an entry that is still in the widget tree but not on show
      // does not count as offered.
      if (item && item->isVisible() && item->property(remote_toolbar::kEntryProperty).toString().toStdString() == name) {
        return item;
      }
    }
    return nullptr;
  }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    // A short run of the loop lets the menu react before the caller looks for the result.
    test_support::pumpFor(std::chrono::milliseconds(30));
  }
  // Opens the toolbar's Display menu and waits for its view-style entries.
  void openDisplayMenu() {
    QWidget* button = nullptr;
    ASSERT_TRUE(windows_test::Windows::waitFor([&] {
      for (QWidget* w : sub().view()->findChildren<QWidget*>("displayMenu")) {
        if (w->isVisible()) button = w;
      }
      return button != nullptr;
    })) << "no Display menu button";
    click(button);
    // The view:original entry serves as the sign that the menu's contents are up.
    ASSERT_TRUE(windows_test::Windows::waitFor([&] { return entry("view:original") != nullptr; }));
  }
  void choose(const std::string& name) {
    remote_toolbar::ToolbarMenuItem* item = nullptr;
    ASSERT_TRUE(windows_test::Windows::waitFor([&] { return (item = entry(name)) != nullptr; })) << "no entry " << name;
    click(item);
  }

  // Not owned here: the pointer is good only while the remote window keeps its page.
  desktop::RemotePage* page = nullptr;
  std::shared_ptr<models::FFI> ffi;
  // Adds up over all adjustors of a test; set it to 0 before counting a new round.
  int exits = 0;
};

}  // namespace toolbar_test
