// Mouse, trackpad and taps from the input model to the stand-in core, message by message.
#include "engine/manual_clock.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"
#include "models/pointer_event.h"
#include "models/remote_coords.h"
#include "models/state_model.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using kestrio::standin::Answer;
using nlohmann::json;

// Records in the form handleMouse takes. The buttons are a bit mask: 1 is left, 2 right and 4 the
// wheel, so 3 means left and right together.
json down(int buttons) { return {{"type", "mousedown"}, {"buttons", buttons}}; }
json up(int buttons) { return {{"type", "mouseup"}, {"buttons", buttons}}; }
json move(int buttons = 0) { return {{"type", "mousemove"}, {"buttons", buttons}}; }
// A plain move goes out with empty type and buttons, and its coordinates as text. Values are
// strings throughout these messages, even the modifier flags added by the tests.
json sentMove(const std::string& x, const std::string& y) {
  return {{"type", ""}, {"buttons", ""}, {"x", x}, {"y", y}};
}

class InputPointerTest : public SessionTest {
 protected:
  // Canvas and remote display are both 800 by 600, so at scale 1 a point in the view has the same
  // numbers on the peer. Tests that need another platform, version or scale overwrite these
  // fields.
  void SetUp() override {
    SessionTest::SetUp();
    control::script("main_get_input_source", Answer{"Input source 2"});
    session = startedSession();
    input = session->inputModel.get();
    session->ffiModel->_shownRect = QRectF(0, 0, 800, 600);
    session->ffiModel->pi->platform = "Mac OS";
    session->ffiModel->pi->version = "1.4.0";
    session->canvasModel->size = QSizeF(800, 600);
    // Positions below are the view's own: no window chrome around it.
    state_model::stateGlobal(window()).windowBorderWidth.set(0);
    // Together with the zero border this leaves nothing to subtract from a position; one test
    // below turns both back on.
    state_model::stateGlobal(window()).fullscreen.set(true);
  }
  void TearDown() override {
    // Released while the base fixture still stands; the borrowed input pointer ends with it.
    session.reset();
    SessionTest::TearDown();
  }

  // The texts sent with session_send_mouse, once a sentinel sent after them has arrived.
  std::vector<std::string> mouseTexts() {
    // Looks for the sentinel itself rather than counting, so messages still on their way from the
    // model cannot end the wait early.
    const auto arrived = [] {
      for (const auto& args : argsOf("session_send_mouse"))
        if (args[1] == "sentinel") return true;
      return false;
    };
    // Sent through the platform layer and not through the input model, so view-only, missing
    // permissions or the peer's mouse cannot hold it back.
    engine::spawn(models::platformFFI(window()).ffiBind().sessionSendMouse(session->sessionId, "sentinel"));
    EXPECT_TRUE(test_support::pumpUntil(arrived));
    std::vector<std::string> out;
    for (const auto& args : argsOf("session_send_mouse"))
      if (args[1] != "sentinel") out.push_back(args[1]);
    // Forgets the recorded calls, so each use returns only what was sent since the one before.
    // Tests also call this just to throw away earlier messages. The input source is scripted again
    // straight after; a test with other scripted answers must do the same for its own.
    control::reset();
    control::script("main_get_input_source", Answer{"Input source 2"});
    return out;
  }
  // Parsed messages compare without regard to key order or spacing. Tests that care about the
  // exact text use mouseTexts instead.
  std::vector<json> mouseMessages() {
    std::vector<json> out;
    for (const auto& text : mouseTexts()) out.push_back(json::parse(text));
    return out;
  }

  // Owns the session; input below is borrowed from it.
  std::shared_ptr<models::FFI> session;
  models::InputModel* input = nullptr;
};

// Entering makes the model forget that the pointer has moved. A press then needs a move before it,
// or the peer would click wherever its cursor last stood.
TEST_F(InputPointerTest, FirstPressAfterEnteringMovesThereFirstWithTheHeldModifiers) {
  input->enterOrLeave(true);
  // Drops whatever entering itself sent, so the list below starts with the first press.
  mouseTexts();
  input->shift = true;
  input->handleMouse(down(1), QPointF(10, 20));
  input->handleMouse(up(1), QPointF(10, 20));
  input->handleMouse(move(), QPointF(12, -3));  // y above the view counts as 0
  input->handleMouse(down(1), QPointF(12, 0));   // moved since entering: no extra move
  json shifted = sentMove("10", "20");
  shifted["shift"] = "true";
  json moved = sentMove("12", "0");
  moved["shift"] = "true";
  // Five messages for four events: only the first press brings a move along. Presses and releases
  // carry "0", "0", because the position comes from the move before them.
  EXPECT_EQ(mouseMessages(),
            (std::vector<json>{shifted,
                               {{"type", "down"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}, {"shift", "true"}},
                               {{"type", "up"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}, {"shift", "true"}},
                               moved,
                               {{"type", "down"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}, {"shift", "true"}}}));
}

TEST_F(InputPointerTest, ViewPointsBecomeRemotePointsSnappedOrDropped) {
  struct Case {
    const char* name;
    std::string platform;
    double scale;
    json event;
    QPointF at;
    // Empty when the event must be dropped.
    std::optional<json> sent;
  };
  // The canvas edges are 0 and 800 at scale 1. The far edge is exclusive except for Windows, hence
  // 799 against 800. At half scale 398 / 0.5 is 796, but so close to the right it is sent as 797,
  // while 396 / 0.5 stays 792. A left release outside still passes, or a drag that ends there
  // would leave the button down on the peer.
  const std::vector<Case> cases = {
      {"inside", "Mac OS", 1, move(), {100, 50}, sentMove("100", "50")},
      {"4 px left snaps", "Mac OS", 1, move(), {-4, 50}, sentMove("0", "50")},
      {"6 px left is dropped", "Mac OS", 1, move(), {-6, 50}, std::nullopt},
      {"but a left release passes", "Mac OS", 1, up(1), {-6, 50},
       json{{"type", "up"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}}},
      {"a right release does not", "Mac OS", 1, up(2), {-6, 50}, std::nullopt},
      {"right edge for others", "Mac OS", 1, move(), {800, 50}, sentMove("799", "50")},
      {"right edge for Windows", "Windows", 1, move(), {800, 50}, sentMove("800", "50")},
      {"half scale near the right", "Mac OS", 0.5, move(), {398, 10}, sentMove("797", "20")},
      {"half scale away from it", "Mac OS", 0.5, move(), {396, 10}, sentMove("792", "20")},
      {"two buttons have no name", "Mac OS", 1, move(3), {100, 50},
       json{{"type", ""}, {"buttons", ""}, {"x", "100"}, {"y", "50"}}},
      {"wheel button", "Mac OS", 1, move(4), {100, 50},
       json{{"type", ""}, {"buttons", "wheel"}, {"x", "100"}, {"y", "50"}}},
  };
  // Otherwise the release rows would meet a model that has not moved yet, and an extra move could
  // join the one message each row expects.
  input->movedSinceEnter = true;
  for (const Case& c : cases) {
    session->ffiModel->pi->platform = c.platform;
    session->canvasModel->scale = c.scale;
    // The canvas shrinks with the scale, so the picture still fills it and 400 is the right edge
    // at half scale.
    session->canvasModel->size = QSizeF(800 * c.scale, 600 * c.scale);
    std::optional<json> returned = input->handleMouse(c.event, c.at);
    std::vector<json> sent = mouseMessages();
    // The returned value must agree with what reached the core: a dropped event returns nullopt, a
    // sent one a message.
    EXPECT_EQ(returned.has_value(), c.sent.has_value()) << c.name;
    if (c.sent) EXPECT_EQ(sent, std::vector<json>{*c.sent}) << c.name;
    else EXPECT_TRUE(sent.empty()) << c.name;
  }
}

// Border and title area count only outside full screen, so both settings of the fixture are
// reversed here.
TEST_F(InputPointerTest, TheWindowChromeIsTakenOff) {
  state_model::stateGlobal(window()).windowBorderWidth.set(4);
  state_model::stateGlobal(window()).fullscreen.set(false);
  // Asked of the canvas model instead of written as a number, and only after the two settings
  // above, so it describes the window the event is sent to. The expected point is 104 - 4 = 100
  // across and (50 + top) - top = 50 down.
  const double top = models::CanvasModel::topToEdge(window());
  input->movedSinceEnter = true;
  input->handleMouse(move(), QPointF(104, 50 + top));
  EXPECT_EQ(mouseMessages(), std::vector<json>{sentMove("100", "50")});
}

// At (400, 590) the bottom is 10 away and the other edges at least 400, so y becomes 599, the last
// row. At (5, 5) left and top are equally near and the point stays as it is. At (3, 300) the left
// edge wins and x becomes 0.
TEST_F(InputPointerTest, LeavingSnapsToTheNearestEdgeUnlessTwoTie) {
  input->tryMoveEdgeOnExit(QPointF(400, 590));
  input->tryMoveEdgeOnExit(QPointF(5, 5));
  input->tryMoveEdgeOnExit(QPointF(3, 300));
  EXPECT_EQ(mouseMessages(), (std::vector<json>{sentMove("400", "599"), sentMove("5", "5"), sentMove("0", "300")}));
}

TEST_F(InputPointerTest, ThePeersOwnMouseHoldsLocalEventsBack) {
  input->movedSinceEnter = true;
  models::CursorModel& cursor = *session->cursorModel;
  cursor.gotMouseControl = false;
  // Has to exist before the next line reads the clock, so that the time of the peer's last move
  // and the later advances are on the same time line.
  engine::ManualClock clock;
  cursor.lastPeerMouse = engine::clockNow();
  clock.advance(std::chrono::milliseconds(500));
  // Half a second after the peer moved nothing gets through, not even the jump of 200 px in each
  // direction that follows.
  input->handleMouse(move(), QPointF(100, 100));
  input->handleMouse(move(), QPointF(300, 300));
  EXPECT_TRUE(mouseMessages().empty());
  // Now 1500 ms after the peer's last move, time alone would allow local control, but the pointer
  // must also travel far enough in one event.
  clock.advance(std::chrono::milliseconds(1000));
  // Measured from (300, 300), an event that was itself held back: positions are remembered even
  // when nothing is sent. The next distance is likewise 325 - 305 = 20.
  input->handleMouse(move(), QPointF(305, 300));  // 5 px: still held
  input->handleMouse(move(), QPointF(325, 300));  // 20 px: local control regained
  // A single pixel is enough once control is regained; the distance is no longer asked for.
  input->handleMouse(move(), QPointF(326, 301));
  EXPECT_EQ(mouseMessages(), (std::vector<json>{sentMove("325", "300"), sentMove("326", "301")}));
  EXPECT_TRUE(cursor.gotMouseControl);
}

// First the text for single deltas, then the scroll that goes on after the fingers lift. Both
// parts use one model, so remainders and the last delta pass from row to row.
TEST_F(InputPointerTest, TrackpadScrollTextsAndTheFling) {
  engine::ManualClock clock;
  struct Case {
    std::string platform;
    QPointF delta;
    std::vector<std::string> sent;
  };
  // On the Mac a small delta above the noise counts as a whole step: 0.15 gives 1, while 0.05 and
  // 0.08 give nothing. The lesser axis is dropped at 4 to 2 but kept at 3 to 2. For Windows 2
  // becomes 5, a factor of 2.5. For Linux 10 becomes 0.6, so the second row reaches 1.2 and sends
  // 1. The two Linux rows must stay together and in this order.
  const std::vector<Case> cases = {
      {"Mac OS", {0.15, 0.05}, {R"({"type": "trackpad", "x": "1", "y": "0"})"}},
      {"Mac OS", {0.05, 0.08}, {}},
      {"Mac OS", {4, 2}, {R"({"type": "trackpad", "x": "4", "y": "0"})"}},
      {"Mac OS", {3, 2}, {R"({"type": "trackpad", "x": "3", "y": "2"})"}},
      {"Mac OS", {0, -0.15}, {R"({"type": "trackpad", "x": "0", "y": "-1"})"}},
      {"Windows", {0, 2}, {R"({"type": "trackpad", "x": "0", "y": "5"})"}},
      {"Linux", {0, 10}, {}},  // 0.6 carried over
      {"Linux", {0, 10}, {R"({"type": "trackpad", "x": "0", "y": "1"})"}},
  };
  for (const Case& c : cases) {
    session->ffiModel->pi->platform = c.platform;
    input->onPointerPanZoomUpdate(c.delta, 1.0);
    // Compared as text, so the spacing and the key order of the message are fixed here too.
    EXPECT_EQ(mouseTexts(), c.sent) << c.platform << " " << c.delta.x() << "," << c.delta.y();
  }
  // Fling after the fingers lift: only a fast last delta starts one.
  struct Fling {
    std::string platform;
    QPointF last;
    bool flings;
  };
  // The pairs lie on both sides of the limit for each platform: between 1.5 and 2.5 for the Mac,
  // between 1.9 and 2.1 for Windows.
  for (const Fling& f : std::vector<Fling>{{"Mac OS", {0, 2.5}, true}, {"Mac OS", {0, 1.5}, false},
                                           {"Windows", {0, 2.1}, true}, {"Windows", {0, 1.9}, false}}) {
    session->ffiModel->pi->platform = f.platform;
    input->onPointerPanZoomUpdate(f.last, 1.0);
    // Takes away the message of the update itself, so whatever is found after the fingers lift
    // comes from the fling.
    mouseTexts();
    input->onPointerPanZoomEnd(QPointF(0, 0));
    EXPECT_EQ(input->flingRunning, f.flings) << f.platform << " " << f.last.y();
    clock.advance(std::chrono::milliseconds(30));
    // The condition never holds, so this simply runs the event loop for 20 ms. The rows without a
    // fling need that time, or their empty list would prove nothing.
    test_support::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    if (f.flings) {
      EXPECT_TRUE(test_support::pumpUntil([] { return !argsOf("session_send_mouse").empty(); })) << f.platform;
    }
    std::vector<std::string> sent = mouseTexts();
    if (f.flings) {
      ASSERT_FALSE(sent.empty()) << f.platform;
      // Only the start of the text is compared, up to the opening quote of y, because the amount
      // depends on how far the fling has slowed. Calling rfind from position 0 tests for a prefix.
      EXPECT_EQ(sent.front().rfind(R"({"type": "trackpad", "x": "0", "y": ")", 0), 0u) << sent.front();
    } else {
      EXPECT_TRUE(sent.empty()) << f.platform << " " << f.last.y();
    }
    // The running fling has to end before the next row, or its messages would be counted there.
    // The flag is then cleared by hand, so the next check sees only its own fling.
    input->waitLastFlingDone();
    input->flingRunning = false;
  }
}

// The scale change is sent in thousandths and cut off, not rounded: 0.0004 gives 0.4 and so
// nothing, then 1.25 - 1.0004 = 0.2496 gives 249. Measured from 1 it would have been 250, so the
// first update moves the reference even though it sends nothing.
TEST_F(InputPointerTest, PinchSendsScaleChangesAndZeroAtTheEnd) {
  const std::string id = uuidText(session->sessionId);
  input->onPointerPanZoomUpdate(QPointF(0, 0), 1.0004);  // truncates to 0: no scale, nor a scroll
  input->onPointerPanZoomUpdate(QPointF(0, 0), 1.25);  // measured from 1.0004
  input->onPointerPanZoomEnd(QPointF(0, 0));
  // Waits for two messages or more; the comparison after it then fails if there were others.
  EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("session_send_pointer").size() >= 2; }));
  EXPECT_EQ(argsOf("session_send_pointer"),
            (std::vector<json>{{id, R"({"k":"touch","v":{"t":"scale","v":249}})"},
                               {id, R"({"k":"touch","v":{"t":"scale","v":0}})"}}));
}

// The back key changes at version 1.3.8: below it the peer gets a right click, from there on a
// back button. An empty version counts as new.
TEST_F(InputPointerTest, TapsAndMobileBackByPeerVersion) {
  struct Case {
    std::string version;
    std::string button;
  };
  for (const Case& c : std::vector<Case>{{"1.3.7", "right"}, {"1.3.8", "back"}, {"", "back"}}) {
    session->ffiModel->pi->version = c.version;
    input->onMobileBack();
    // Runs the event loop for 30 ms; the result is ignored because the condition is never true.
    test_support::pumpUntil([] { return false; }, std::chrono::milliseconds(30));
    // The up goes out once the core has answered the down.
    EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("session_send_mouse").size() >= 2; })) << c.version;
    EXPECT_EQ(mouseMessages(), (std::vector<json>{{{"type", "down"}, {"buttons", c.button}},
                                                  {{"type", "up"}, {"buttons", c.button}}}))
        << c.version;
  }
  // Without the keyboard permission the tap and the move leave no trace, so the scroll is the only
  // message in the list.
  session->ffiModel->setPermissions({{"keyboard", false}});
  // Run to its end before the next call, so a late release of the tap could not slip past the
  // check.
  run(input->tap(models::MouseButtons::left));
  input->moveMouse(3.7, 4.2);
  input->scroll(-2);  // needs no keyboard permission
  EXPECT_EQ(mouseMessages(), (std::vector<json>{{{"id", "123"}, {"type", "wheel"}, {"y", "-2"}}}));
  session->ffiModel->setPermissions({{"keyboard", true}});
  // The same call as before the permission came back. The coordinates are cut to whole numbers,
  // 3.7 to 3 and 4.2 to 4, and go out with no type at all.
  input->moveMouse(3.7, 4.2);
  EXPECT_EQ(mouseMessages(), (std::vector<json>{{{"x", "3"}, {"y", "4"}}}));
}


// Both positions get the same point, so a test does not depend on which of them a handler reads.
// The scroll delta keeps its default, which the model does not take for a scroll.
models::PointerEvent pointer(int buttons, QPointF at = {100, 50},
                             models::PointerDeviceKind kind = models::PointerDeviceKind::mouse) {
  models::PointerEvent event;
  event.kind = kind;
  event.position = at;
  event.localPosition = at;
  event.buttons = buttons;
  return event;
}

TEST_F(InputPointerTest, TheRecordBuilderTurnsButtonChangesIntoPressesAndReleases) {
  struct Step {
    const char* type;
    int buttons;
    json record;
    int lastAfter;
  };
  // Each row starts from the lastButtons the row before it left, so their order matters. The
  // builder compares the old and new masks: from 1 to 3 bit 2 is new and the move becomes a press
  // of 2; from 3 to 1 the same bit is gone and it becomes a release of 2. Equal masks stay a move
  // carrying all held buttons.
  const std::vector<Step> steps = {
      {"mousedown", 1, {{"buttons", 1}, {"type", "mousedown"}}, 1},
      {"mousemove", 3, {{"buttons", 2}, {"type", "mousedown"}}, 3},  // the second button goes down while moving
      {"mousemove", 3, {{"buttons", 3}, {"type", "mousemove"}}, 3},
      {"mousemove", 1, {{"buttons", 2}, {"type", "mouseup"}}, 1},
      {"mouseup", 0, {{"buttons", 1}, {"type", "mouseup"}}, 0},  // a release without bits reuses the held ones
      {"mouseup", 0, {{"buttons", 0}, {"type", "mouseup"}}, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(input->_getMouseEvent(pointer(step.buttons), step.type), step.record) << step.type << step.buttons;
    EXPECT_EQ(input->lastButtons, step.lastAfter) << step.type << step.buttons;
  }
}

// The handlers decide whether an event may pass and then use the record builder and handleMouse.
// The blocks share one session, so the mouse mark, the held buttons and the flags carry over from
// one to the next.
TEST_F(InputPointerTest, ImageHandlersGuardAndRouteTheMouse) {
  input->movedSinceEnter = true;
  // A mouse press before any hover marks the mouse; then press, drag and release reach the peer.
  input->onPointDownImage(pointer(1, {10, 20}));
  input->onPointMoveImage(pointer(1, {15, 20}));
  // The release comes with no buttons set; the builder fills in the held left one, which is why
  // the message still names it.
  input->onPointUpImage(pointer(0, {15, 20}));
  EXPECT_EQ(mouseMessages(), (std::vector<json>{{{"type", "down"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}},
                                                {{"type", ""}, {"buttons", "left"}, {"x", "15"}, {"y", "20"}},
                                                {{"type", "up"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}}}));
  // A touch press clears the mouse mark: a mouse move without a hover first is dropped.
  input->onPointDownImage(pointer(1, {10, 20}, models::PointerDeviceKind::touch));
  EXPECT_FALSE(input->lastPointerWasMouse.get());
  input->onPointMoveImage(pointer(1, {30, 20}));
  EXPECT_TRUE(mouseMessages().empty());
  // The hover both sets the mark and is sent itself, so no further event is needed to get the
  // mouse going again.
  input->onPointHoverImage(pointer(0, {31, 20}));
  EXPECT_TRUE(input->lastPointerWasMouse.get());
  EXPECT_EQ(mouseMessages(), (std::vector<json>{sentMove("31", "20")}));

  // View-only: nothing, unless my cursor is shown, which still sends no wheel.
  session->ffiModel->_viewOnly = true;
  input->onPointHoverImage(pointer(0, {40, 20}));
  input->onPointDownImage(pointer(1, {40, 20}));
  input->onPointUpImage(pointer(0, {40, 20}));
  EXPECT_TRUE(mouseMessages().empty());
  // With this flag moves and presses pass in spite of view-only. The wheel event goes first, so if
  // it got through it would stand at the front of the list below.
  session->ffiModel->_showMyCursor = true;
  models::PointerEvent wheel = pointer(0, {40, 20});
  wheel.scrollDelta = QPointF(0, 5);
  input->onPointerSignalImage(wheel);
  input->onPointHoverImage(pointer(0, {41, 20}));
  input->onPointDownImage(pointer(1, {41, 20}));
  input->onPointUpImage(pointer(0, {41, 20}));
  EXPECT_EQ(mouseMessages(), (std::vector<json>{sentMove("41", "20"),
                                                {{"type", "down"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}},
                                                {{"type", "up"}, {"buttons", "left"}, {"x", "0"}, {"y", "0"}}}));
  // Back to normal first, so that only the connection type can explain the silence in the next
  // block.
  session->ffiModel->_viewOnly = false;

  // A camera session sends nothing from the image.
  session->connType = models::ConnType::viewCamera;
  input->onPointHoverImage(pointer(0, {50, 20}));
  input->onPointDownImage(pointer(1, {50, 20}));
  // The same scroll event as in the view-only block, now refused because of the camera session.
  input->onPointerSignalImage(wheel);
  EXPECT_TRUE(mouseMessages().empty());
}

TEST_F(InputPointerTest, WheelTextsFollowTheDominantAxis) {
  struct Case {
    QPointF delta;
    std::string sent;
  };
  // Only the direction survives, and it is turned round: 3.7 becomes -1 and -1 becomes 1. A delta
  // of 0.5 is cut to 0 but still sent. Equal amounts, as in (-2, 2), go to y; only a larger x, as
  // in (-3, 2), takes over and leaves y at 0.
  const std::vector<Case> cases = {
      {{0, 3.7}, R"({"type": "wheel", "x": "0", "y": "-1"})"},
      {{0, -1}, R"({"type": "wheel", "x": "0", "y": "1"})"},
      {{0.5, 0}, R"({"type": "wheel", "x": "0", "y": "0"})"},
      {{-2, 2}, R"({"type": "wheel", "x": "0", "y": "-1"})"},
      {{-3, 2}, R"({"type": "wheel", "x": "1", "y": "0"})"},
  };
  input->shift = true;  // no modifier flags on the wheel
  for (const Case& c : cases) {
    models::PointerEvent event = pointer(0);
    event.scrollDelta = c.delta;
    input->onPointerSignalImage(event);
    EXPECT_EQ(mouseTexts(), std::vector<std::string>{c.sent}) << c.delta.x() << "," << c.delta.y();
  }
  // With no scroll delta the handler sends nothing at all, not even a message of zeros.
  input->onPointerSignalImage(pointer(0));  // not a scroll
  EXPECT_TRUE(mouseTexts().empty());
}

// A value outside the range is replaced by 100 and not moved to the nearest limit, since 5 and
// 1001 end up the same. The factor is the percentage divided by 100. The null row follows 250 on
// purpose: it must bring back 100 rather than keep the last value.
TEST_F(InputPointerTest, TrackpadSpeedIsReadAndBounded) {
  struct Case {
    Answer stored;
    int percent;
    double factor;
  };
  for (const Case& c : std::vector<Case>{{Answer{5}, 100, 1.0}, {Answer{1001}, 100, 1.0}, {Answer{250}, 250, 2.5},
                                         {Answer{nullptr}, 100, 1.0}}) {
    control::script("session_get_trackpad_speed", c.stored);
    run(input->updateTrackpadSpeed());
    EXPECT_EQ(input->trackpadSpeedPercent, c.percent);
    EXPECT_DOUBLE_EQ(input->trackpadSpeedFactor, c.factor);
  }
}

// One tap is a press, a wait of 100 ms on the engine clock, and a release. With the manual clock
// the test can stop just before the end of that wait.
TEST_F(InputPointerTest, HardwareKeysOfAMobilePeerAreTappedAsHidUsages) {
  engine::ManualClock clock;
  const std::string id = uuidText(session->sessionId);
  struct Case {
    std::function<QCoro::Task<>()> tap;
    int usage;
  };
  for (const Case& c : std::vector<Case>{{[&] { return input->onMobilePower(); }, 0x66},
                                         {[&] { return input->onMobileVolumeDown(); }, 0x81},
                                         {[&] { return input->onMobileVolumeUp(); }, 0x80}}) {
    // Starts the count of calls again at zero for each key, which the exact sizes below rely on.
    control::reset();
    // Started without being waited for: the coroutine stays suspended until the clock moves, so
    // running it to its end here would never return.
    engine::spawn(c.tap());
    EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("session_handle_ui_key_event").size() == 1; }));
    clock.advance(std::chrono::milliseconds(99));
    // Gives a release that came too early the time to arrive; without it the size could still be 1
    // by luck.
    test_support::pumpFor(std::chrono::milliseconds(10));
    EXPECT_EQ(argsOf("session_handle_ui_key_event").size(), 1u) << "held for 100 ms";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("session_handle_ui_key_event").size() == 2; }));
    // "ui_key" stands where typed keys have their character, and no lock modes are reported.
    EXPECT_EQ(argsOf("session_handle_ui_key_event"),
              (std::vector<json>{{id, "ui_key", c.usage, 0, true}, {id, "ui_key", c.usage, 0, false}}));
  }
}

// This window covers x from 0 to 800 and the other one from 1000 to 1400, which leaves a gap
// between them that belongs to neither.
TEST_F(InputPointerTest, ADragLeavingTheWindowLandsInTheOtherWindowUnderIt) {
  models::RemoteWindowCoords other;
  other.windowRect = QRectF(1000, 0, 400, 300);
  other.relativeOffset = QPointF(1000, 0);
  other.canvas.scale = 1;
  other.canvas.size = QSizeF(400, 300);
  other.remoteRect = QRectF(1920, 0, 400, 300);
  // Filled in by hand, so the moves below find the other window without having to ask for it.
  input->otherWindowCoords = {other};
  input->currentWindowFrame = QRectF(0, 0, 800, 600);
  input->movedSinceEnter = true;
  // Inside the other window the point is 1010 - 1000 = 10, and that window shows a display that
  // starts at 1920, so 1930 is sent. At 900 neither window is hit, and at 700 the usual conversion
  // applies again.
  input->handleMouse(move(1), QPointF(1010, 20));  // over the other window
  input->handleMouse(move(1), QPointF(900, 20));   // outside both: dropped
  input->handleMouse(move(1), QPointF(700, 20));   // back in this window
  EXPECT_EQ(mouseMessages(), (std::vector<json>{{{"type", ""}, {"buttons", "left"}, {"x", "1930"}, {"y", "20"}},
                                                {{"type", ""}, {"buttons", "left"}, {"x", "700"}, {"y", "20"}}}));
  // A press forgets them; the first move after it asks again.
  input->onPointDownImage(pointer(1));
  EXPECT_TRUE(input->otherWindowCoords.empty());
  EXPECT_FALSE(input->currentWindowFrame.has_value());
  // Marks that the window positions must be fetched anew, as windows may have been moved since the
  // last drag. The first move clears the mark, so later moves of the same drag do not ask again.
  EXPECT_TRUE(input->coordsPendingAfterDown);
  input->onPointMoveImage(pointer(1, {101, 50}));
  EXPECT_FALSE(input->coordsPendingAfterDown);
}

}  // namespace
}  // namespace session_test
