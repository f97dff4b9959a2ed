// The remote page's input regions in a real remote window on the simulated peer, driven by Qt's test events.
#include <QTest>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <set>

#include "common/widgets/remote_input/camera_raw_pointer_mouse_region.h"
#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "common/widgets/remote_input/raw_pointer_mouse_region.h"
#include "desktop/pages/remote_image.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "libkestrio/option_store.h"
#include "libkestrio/simulated_peer.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/image_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "core_answers.h"
#include "session_fixture.h"

using namespace session_test;
namespace standin = kestrio::standin;
using nlohmann::json;

namespace {

// Each test starts with one connected tab whose first picture and cursor have already arrived, so
// that the calls a test counts come from its own events. The fixture owns page and deletes it in
// TearDown; remote and region point into that page and are not valid after it. Tests send events
// straight to region or to the key scope and read what reached the peer from the recorded core
// calls.
class InputRegionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    standin::writeOption(standin::OptionStore::UserDefault, "view_style", "adaptive");  // the picture fits the page
    // The input source and the peer are set up before the page is built, so that whatever the page
    // asks for while it opens already gets these answers.
    control::script("main_get_input_source", kestrio::standin::Answer{"Input source 2"});
    standin::control::simulatePeer({.framesPerSecond = 30});
    page = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", "123456789"}});
    page->resize(1000, 600);
    page->show();
    remote = page->page("123456789");
    ASSERT_NE(remote, nullptr);
    // The painter's view need not exist yet when the tab opens, so the region is looked up again
    // on each pass and stored only once it has been found.
    ASSERT_TRUE(test_support::pumpUntil([&] { return imageRegion() != nullptr; }, 5s)) << "the image is shown";
    region = imageRegion();
    // The first frame places the peer's pointer at the display's origin; that move is not the test's.
    models::CursorModel& cursor = *remote->ffi()->cursorModel;
    // The cursor counts as placed once x is one to the right of the display's origin: with an
    // origin of 0 the wait ends at x = 1.
    ASSERT_TRUE(test_support::pumpUntil([&] { return cursor.x == cursor.displayOriginX + 1; }, 5s));
    // The first picture makes that move again; the core has both before the test begins, so they are not among
    // the test's calls.
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->ffi()->imageModel->image().has_value(); }));
    core_answers::awaitCoreAnswers(window());
  }
  void TearDown() override {
    // The page goes while the session window still stands, and the loop then runs for 50 ms so
    // that work queued by the deletion can finish before the base takes the window down.
    delete page;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  // The region around the painted image (the quality monitor has one of its own).
  remote_input::RawPointerMouseRegion* imageRegion() {
    // The region is the parent of the painter's view. A missing page, image or view, or a parent
    // of another type, gives null, which SetUp reads as not shown yet.
    desktop::ImagePaint* image = remote ? remote->imagePaint() : nullptr;
    if (!image || !image->painterView()) return nullptr;
    return dynamic_cast<remote_input::RawPointerMouseRegion*>(image->painterView()->parentWidget());
  }
  std::vector<json> sentMice() {
    std::vector<json> out;
    // The second argument of each call is the message as JSON text. Parsing without exceptions
    // lets a malformed message be skipped instead of ending the test. A message with an empty or
    // missing type passes the filter, so plain moves are kept while touchpad scrolls are left out.
    for (const json& args : argsOf("session_send_mouse")) {
      json parsed = json::parse(args[1].get<std::string>(), nullptr, false);
      if (!parsed.is_discarded() && parsed.value("type", "") != "trackpad") out.push_back(parsed);
    }
    return out;
  }
  desktop::ConnectionTabPage* page = nullptr;
  desktop::RemotePage* remote = nullptr;
  remote_input::RawPointerMouseRegion* region = nullptr;
};

TEST_F(InputRegionTest, PressesMovesAndTheWheelReachThePeerAndKeysGoThroughTheScope) {
  control::reset();
  control::script("main_get_input_source", kestrio::standin::Answer{"Input source 2"});
  QTest::mouseMove(region, QPoint(40, 30));
  QTest::mousePress(region, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  QTest::mouseRelease(region, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  // An angle delta of -120 is one notch of an ordinary wheel. With no pixel delta and no scroll
  // phase the event cannot be taken for a touchpad pan, and the one notch arrives at the peer as y
  // = -1.
  QWheelEvent wheel(QPointF(40, 30), region->mapToGlobal(QPointF(40, 30)), QPoint(0, 0), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(region, &wheel);
  // Four messages are the least to expect: a move, the press, the release and the wheel. Requiring
  // the wheel to be the last one keeps the wait from ending on extra moves.
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentMice().size() >= 4 && sentMice().back()["type"] == "wheel"; }));
  std::vector<json> sent = sentMice();
  // With the wheel taken off, the press and release are the last two entries. They are counted
  // from the end because the number of moves before them is not fixed.
  sent.pop_back();
  ASSERT_GE(sent.size(), 3u);
  // The fallback "?" tells a missing type from an empty one: a move has to carry the key with an
  // empty text.
  EXPECT_EQ(sent[0].value("type", "?"), "") << "the hover moves the peer's pointer first: " << sent[0].dump();
  EXPECT_EQ(sent[sent.size() - 2], (json{{"type", "down"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}}));
  EXPECT_EQ(sent.back(), (json{{"type", "up"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}}));
  EXPECT_EQ(argsOf("session_send_mouse").back()[1], R"({"type": "wheel", "x": "0", "y": "-1"})")
      << "the wheel turned towards the user scrolls down";

  EXPECT_TRUE(remote->keyScope()->hasFocus()) << "a press gives the page the keyboard";
  QTest::keyPress(remote->keyScope(), Qt::Key_A);
  QTest::keyRelease(remote->keyScope(), Qt::Key_A);
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_handle_ui_key_event").size() >= 2; }));
  const std::vector<json> keys = argsOf("session_handle_ui_key_event");
  // In the recorded arguments, index 2 is the key's USB HID usage, 4 for the letter A, and index 4
  // tells whether the key is down.
  EXPECT_EQ(keys[0][2], 4);
  EXPECT_EQ(keys[0][4], true);
  EXPECT_EQ(keys[1][4], false);
}

// Frame after frame, the peer's pictures land in one buffer and the pointer over them is decoded once.
TEST_F(InputRegionTest, ARunOfFramesKeepsThePictureBufferAndTheDecodedPointer) {
  QTest::mouseMove(region, QPoint(40, 30));
  desktop::ImagePaint& image = *remote->imagePaint();
  ASSERT_TRUE(test_support::pumpUntil(
      [&] { return image.localCursor().kind == custom_cursor::LocalCursor::Kind::custom; }))
      << "the peer's cursor over the image";
  models::FFI& session = *remote->ffi();
  // A pixmap's cache key changes when its contents are replaced, so an unchanged key shows that
  // the pointer was not decoded again.
  const qint64 pointer = image.localCursor().cursor.pixmap().cacheKey();
  std::set<const uchar*> buffers;
  std::set<qint64> pointers;
  const uint64_t delivered = standin::control::simulatedFrameCounts().delivered;
  auto frames = session.imageModel->listen([&] {
    // The sets fold repeated values together, so one entry at the end means the same buffer on
    // every notification. constBits() is needed here: bits() would detach a shared image and so
    // could itself change the address.
    buffers.insert(session.imageModel->image()->constBits());
    pointers.insert(image.localCursor().cursor.pixmap().cacheKey());
    pointers.insert(session.cursorModel->cache->localCursor->pixmap().cacheKey());
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return standin::control::simulatedFrameCounts().delivered >= delivered + 8; }, 5s));
  // The peer counts a frame when it hands it over; the extra time lets the last of those frames
  // reach the listener before the sets are compared.
  test_support::pumpFor(100ms);
  EXPECT_EQ(buffers.size(), 1u) << "one picture buffer for every frame of one size";
  EXPECT_EQ(pointers, std::set<qint64>{pointer}) << "the pointer's picture is the one decoded first";
}

TEST_F(InputRegionTest, LeavingPushesThePointerToTheEdgeAndEndsTheHover) {
  QTest::mouseMove(region, QPoint(40, 30));
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_cur_session_id").empty(); }))
      << "entering makes the session the current one";
  // This point lies 2 pixels from the left edge and 200 from the top, which makes the left edge
  // the nearest one when the pointer leaves.
  QTest::mouseMove(region, QPoint(2, 200));
  // The calls recorded for the two moves are dropped, so that the first message looked at below is
  // the one the leave causes.
  control::reset();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(region, &leave);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !sentMice().empty(); }));
  EXPECT_EQ(sentMice().front().value("x", "?"), "0") << "the nearest edge is the left one";
  EXPECT_FALSE(remote->cursorOverImage().get());
}

// Two fingers on a touchpad come as phased wheel events and native zoom gestures: pan and pinch, not the wheel.
TEST_F(InputRegionTest, TouchpadPansAndPinchesBecomeTrackpadScrollsAndScales) {
  control::reset();
  const QPointF at(40, 30);
  // Only the pixel delta and the phase are filled in, with the angle delta left at zero; that is
  // what sets these events apart from the notched wheel of the first test.
  auto wheel = [&](Qt::ScrollPhase phase, QPoint pixels) {
    QWheelEvent event(at, region->mapToGlobal(at), pixels, QPoint(0, 0), Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(region, &event);
  };
  wheel(Qt::ScrollBegin, {});
  wheel(Qt::ScrollUpdate, {0, 3});  // fingers moving away from the user
  wheel(Qt::ScrollUpdate, {-1, 0});  // slow at the end: no fling
  wheel(Qt::ScrollEnd, {});
  auto gesture = [&](Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, region->mapToGlobal(at),
                              value, QPointF(0, 0));
    QApplication::sendEvent(region, &event);
  };
  gesture(Qt::BeginNativeGesture, 0);
  // The zoom step is sent in thousandths: 0.25 becomes 250. The begin and the end each send a 0,
  // which makes three pointer messages for the whole gesture.
  gesture(Qt::ZoomNativeGesture, 0.25);
  gesture(Qt::EndNativeGesture, 0);
  ASSERT_TRUE(test_support::pumpUntil([] { return argsOf("session_send_pointer").size() >= 3; }));
  // Both message lists are compared in full, so the loop runs a little longer to let a surplus
  // message, such as a fling after the pan, show up and fail the test.
  test_support::pumpFor(60ms);
  EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("session_send_mouse").size() >= 2; }));
  std::vector<std::string> texts;
  for (const json& args : argsOf("session_send_mouse")) texts.push_back(args[1].get<std::string>());
  EXPECT_EQ(texts, (std::vector<std::string>{R"({"type": "trackpad", "x": "0", "y": "-3"})",
                                             R"({"type": "trackpad", "x": "1", "y": "0"})"}))
      << "Qt's deltas turned to the peer's sense, and no wheel";
  const std::string id = uuidText(remote->sessionId());
  EXPECT_EQ(argsOf("session_send_pointer"),
            (std::vector<json>{{id, R"({"k":"touch","v":{"t":"scale","v":0}})"},
                               {id, R"({"k":"touch","v":{"t":"scale","v":250}})"},
                               {id, R"({"k":"touch","v":{"t":"scale","v":0}})"}}));
}

// The camera view's region over the same session: hovering pans the local view, a press only asks for the focus,
// and nothing reaches the peer.
TEST_F(InputRegionTest, TheCameraRegionMovesTheLocalViewAndSendsNothing) {
  std::shared_ptr<models::FFI> session = remote->ffi();
  models::CanvasModel& canvas = *session->canvasModel;
  int downs = 0;
  remote_input::CameraRawPointerMouseRegion camera(*session->inputModel, new QWidget, nullptr, nullptr,
                                                   [&] { ++downs; });
  // The region gets the canvas's own size, so that a position in the widget is the same position
  // in the view.
  camera.resize(canvas.size.toSize());
  camera.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&camera));
  control::reset();
  canvas.scale = 2;  // the picture twice as large as the view, so that the pointer pans it
  auto panAfterHover = [&](QPointF at) {
    // Both offsets go back to zero before each hover, so the returned pan depends on the pointer's
    // position alone and two results can be compared directly.
    canvas.x = canvas.y = 0;
    QMouseEvent hover(QEvent::MouseMove, at, camera.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&camera, &hover);
    return QPointF(canvas.x, canvas.y);
  };
  // Three quarters of the width is right of the centre, so the enlarged picture has to shift left,
  // which is a negative x.
  const QPointF atTop = panAfterHover(QPointF(canvas.size.width() * 0.75, 0));
  EXPECT_LT(atTop.x(), 0) << "the view follows the pointer";
  EXPECT_EQ(panAfterHover(QPointF(canvas.size.width() * 0.75, -5)), atTop) << "above the top counts as at the top";
  const double panned = canvas.x;
  QTest::mousePress(&camera, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseRelease(&camera, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(canvas.x, panned) << "presses move nothing";
  // A message sent on a later turn of the loop would still be recorded in this time, so the empty
  // list covers delayed sends as well.
  test_support::pumpFor(50ms);
  EXPECT_TRUE(argsOf("session_send_mouse").empty());
}

}  // namespace
