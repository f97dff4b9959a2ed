// Pictures of the session toolbar for people to look at: build/screens/toolbar-*.png and menu-*.png, drawn
// on a real remote window fed by a simulated Windows peer with two displays.
#include <QTest>

#include "desktop/pages/remote_image.h"
#include "desktop/widgets/remote_toolbar/drag_handle.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "support/screenshot.h"
#include "toolbar_fixture.h"

using namespace toolbar_test;

namespace {

// Opens a remote window of fixed size, waits for the picture and the bar, brings the toolbar into
// one state per test and saves the view. Options are written before openWithPicture(), because
// that call starts the session and builds the toolbar. The assertions make sure that the wanted
// state is on screen when the picture is taken; the pictures themselves are not compared.
class ToolbarScreens : public ToolbarTest {
 protected:
  void openWithPicture() {
    openInView({1000, 640});
    // The pointers are tested from the outside in, as each may still be null while the page is
    // being built.
    ASSERT_TRUE(test_support::pumpUntil([&] {
      return remote->imagePaint() && remote->imagePaint()->painterView() &&
             remote->imagePaint()->painterView()->image() != nullptr;
    }, 5s));
    ASSERT_TRUE(barShown());
    test_support::pumpFor(300ms);
  }
  void shoot(const std::string& name) {
    QWidget* view = window().view();
    test_support::pumpFor(100ms);
    // Painted at once and in full after pending events are handled, so the picture does not show a
    // stale area.
    view->repaint();
    test_support::pumpFor(50ms);
    norvane_test::saveScreen(*view, name);
  }
};

TEST_F(ToolbarScreens, OnTheTopEdge) {
  openWithPicture();
  shoot("toolbar-top");
}

TEST_F(ToolbarScreens, CollapsedToItsHandle) {
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-monitor-switch-main-toolbar", "Y"));
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-monitor-switch-min-toolbar", "Y"));
  openWithPicture();
  click(toolbar()->handle()->collapseButton());
  // A root without a bar means that just the handle is left.
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->root() && !toolbar()->bar(); }));
  shoot("toolbar-collapsed");
}

TEST_F(ToolbarScreens, OnTheLeftEdgeAndWhileDragged) {
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-multi-edge-toolbar-dock", "Y"));
  openWithPicture();
  QWidget* grip = toolbar()->handle()->grip();
  const QPoint start = grip->rect().center();
  // The target is 5 pixels inside the toolbar's left edge at half its height, mapped to the grip
  // because the mouse events are sent there.
  const QPoint left = grip->mapFrom(toolbar(), QPoint(5, toolbar()->height() / 2));
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
  // Moves in sixths, so the drag passes through points on the way: 300 pixels to the left become
  // 50, 100 and so on, with the last step exactly on the target.
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(grip, start + (left - start) * step / 6);
  ASSERT_TRUE(toolbar()->dragging());
  // Taken before the release, as the preview is there only while the drag lasts.
  shoot("toolbar-drag-preview");
  QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, left);
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->edge() == remote_toolbar::ToolbarEdge::left; }));
  ASSERT_TRUE(barShown());
  shoot("toolbar-left-edge");
}

TEST_F(ToolbarScreens, TheMonitorMenu) {
  openWithPicture();
  click(item("monitorMenu"));
  ASSERT_NE(shown("monitorButton:0"), nullptr);
  shoot("menu-monitor");
}

TEST_F(ToolbarScreens, TheChatMenu) {
  openWithPicture();
  click(item("chatMenu"));
  ASSERT_NE(shown("textChatItem"), nullptr);
  shoot("menu-chat");
}

TEST_F(ToolbarScreens, TheVoiceCallMenuWithDevices) {
  standin::control::script("main_get_sound_inputs",
                           standin::Answer{nlohmann::json{"MacBook Pro Microphone", "USB Audio Device"}});
  openWithPicture();
  // Starts the call on the model directly, without the peer; the toolbar then has to add its voice
  // call button, which is waited for below.
  remote->ffi()->chatModel->onVoiceCallStarted();
  ASSERT_TRUE(test_support::pumpUntil([&] { return item("voiceCallMenu") != nullptr; }));
  test_support::pumpFor(50ms);
  click(item("voiceCallMenu"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown("audioDevice:USB Audio Device") != nullptr; }));
  shoot("menu-voice-call");
}

}  // namespace
