/*
 * Tests the remote cursor: its shapes, its position and the pointer moves sent to the peer. Shape
 * events go through updateCursorData, which stores them by id; setting the id and calling
 * updateCursorId then selects one as the current cache, from which the local pointer is built and
 * registered. The position cases set the canvas geometry first, because view points are turned
 * into remote points through its scale and offset. The last cases cover several remote windows,
 * where a finger may leave this window and steer the pointer of another.
 */
#include "common/shared_state.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/remote_coords.h"
#include "utils/custom_cursor.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// Builds a shape event in which the numbers travel as strings and the colours as the text of a
// JSON array. Each pixel is four values, so a 32 x 32 shape carries 4096 of them.
nlohmann::json shape(const std::string& id, int width, int height, double hotx, double hoty) {
  nlohmann::json colors = nlohmann::json::array();
  for (int i = 0; i < width * height; ++i) {
    for (int c : {255, 0, 0, 255}) colors.push_back(c);
  }
  return {{"id", id},
          {"hotx", std::to_string(hotx)},
          {"hoty", std::to_string(hoty)},
          {"width", std::to_string(width)},
          {"height", std::to_string(height)},
          {"colors", colors.dump()}};
}

class RemoteCursorTest : public SessionTest {};

TEST_F(RemoteCursorTest, RecordsKeepNoSideBelowTwelvePixels) {
  struct Case {
    int width, height;
    double scale, used;
    long keyW, keyH;
    double hotx, hoty;
  };
  // A side that would fall below 12 raises the scale for both sides. 32 at 0.25 would be 8, so 12
  // / 32 = 0.375 is used; 64 x 16 at 0.1 uses 12 / 16 = 0.75 and becomes 48 x 12. The key holds
  // the scaled sides times 10,000,000, and the hotspot scales along: 3 * 0.375 = 1.125.
  const Case cases[] = {
      {32, 32, 1.0, 1.0, 320000000, 320000000, 3, 5},
      {32, 32, 0.25, 0.375, 120000000, 120000000, 1.125, 1.875},
      {64, 16, 0.1, 0.75, 480000000, 120000000, 2.25, 3.75},
  };
  for (const Case& c : cases) {
    auto ffi = newSession();
    ffi->cursorModel->peerId = "p";
    run(ffi->cursorModel->updateCursorData(shape("7", c.width, c.height, 3, 5)));
    // Storing a shape does not select it here: the id is set first, and updateCursorId then looks
    // it up and fills the cache.
    ffi->cursorModel->id = "7";
    ffi->cursorModel->updateCursorId({});
    ASSERT_TRUE(ffi->cursorModel->cache);
    // This is a copy, because updateGetKey changes the record it is called on: the scale, hotspot
    // and picture data checked below are its results.
    models::CursorData record = *ffi->cursorModel->cache;
    const std::string key = record.updateGetKey(c.scale);
    EXPECT_DOUBLE_EQ(record.scale, c.used) << c.width << "x" << c.height << " at " << c.scale;
    EXPECT_EQ(key, "p_7_" + std::to_string(c.keyW) + "_" + std::to_string(c.keyH));
    EXPECT_DOUBLE_EQ(record.hotx, c.hotx);
    EXPECT_DOUBLE_EQ(record.hoty, c.hoty);
    const QImage png = QImage::fromData(record.data, "PNG");
    EXPECT_EQ(png.size(), QSize(int(c.width * c.used), int(c.height * c.used)));
  }
  models::CursorData& fallback = *models::model::preDefaultCursor().cache;
  EXPECT_EQ(fallback.updateGetKey(1.0), "_-1_320000000_320000000");
  EXPECT_EQ(fallback.hotx, 16);
}

TEST_F(RemoteCursorTest, AShapeIsRegisteredOncePerKey) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  run(cursor.updateCursorData(shape("9", 32, 32, 0, 0)));
  cursor.id = "9";
  cursor.updateCursorId({});
  UiLog log;
  // The second pass finds the key already registered, so the log holds a single registration for
  // two builds.
  for (int i = 0; i < 2; ++i) custom_cursor::buildCursorOfCache(window(), cursor, cursor.cache, 1.0);
  EXPECT_EQ(log.count("Register custom cursor with key _9_320000000_320000000"), 1);
  // At 0.5 the sides are 16, still above the minimum of 12, so the scale is used as it is and
  // yields a different key.
  custom_cursor::buildCursorOfCache(window(), cursor, cursor.cache, 0.5);
  EXPECT_EQ(cursor.cachedKeys.size(), 2u) << "a new zoom, a new key; the old one stays";
  // Without a record there is no picture to build from, and the result is of the deferring kind
  // instead of a failure.
  std::optional<models::CursorData> none;
  EXPECT_EQ(custom_cursor::buildCursorOfCache(window(), cursor, none, 1.0).kind,
            custom_cursor::LocalCursor::Kind::deferring);
}

TEST_F(RemoteCursorTest, TheLocalPointerIsDecodedOncePerShapeAndScale) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  run(cursor.updateCursorData(shape("9", 32, 32, 0, 0)));
  cursor.id = "9";
  cursor.updateCursorId({});
  // A QPixmap's cacheKey is shared by its copies and differs for a newly decoded one, so equal
  // keys show that the picture was reused.
  auto picture = [&](double scale) {
    return custom_cursor::buildCursorOfCache(window(), cursor, cursor.cache, scale).cursor.pixmap().cacheKey();
  };
  const qint64 first = picture(1.0);
  EXPECT_EQ(picture(1.0), first) << "kept for the same shape and scale";
  const qint64 zoomed = picture(0.5);
  EXPECT_NE(zoomed, first);
  EXPECT_EQ(picture(0.5), zoomed);
  EXPECT_EQ(custom_cursor::buildCursorOfCache(window(), cursor, cursor.cache, 0.5).cursor.pixmap().size(),
            QSize(16, 16));
  // The id and the bytes are the same as before, so the key can change only if the event itself
  // discards the decoded picture. A cache that compared ids alone would keep showing an old shape.
  run(cursor.updateCursorData(shape("9", 32, 32, 0, 0)));
  EXPECT_NE(picture(0.5), zoomed) << "a shape sent again is decoded again";
}

TEST_F(RemoteCursorTest, MalformedShapesAreIgnored) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  // One event per kind of fault: a 2 x 2 shape needs 16 values but has 3, 256 does not fit a byte,
  // and a width of 0 has no pixels. Such an event must leave both maps empty, with no half-stored
  // shape.
  nlohmann::json tooFew = shape("1", 2, 2, 0, 0);
  tooFew["colors"] = "[1,2,3]";
  nlohmann::json outOfRange = shape("2", 1, 1, 0, 0);
  outOfRange["colors"] = "[0,0,0,256]";
  nlohmann::json noWidth = shape("3", 1, 1, 0, 0);
  noWidth["width"] = "0";
  for (const nlohmann::json& event : {tooFew, outOfRange, noWidth}) run(cursor.updateCursorData(event));
  EXPECT_TRUE(cursor.images.empty());
  EXPECT_TRUE(cursor.cacheMap.empty());
}

TEST_F(RemoteCursorTest, AnUnknownIdWarnsAndKeepsThePicture) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  run(cursor.updateCursorData(shape("1", 4, 4, 1, 2)));
  cursor.id = "1";
  cursor.updateCursorId({});
  ASSERT_TRUE(cursor.image);
  int notices = 0;
  // Listening starts after the first shape is selected, so the count covers the unknown id alone.
  auto watch = cursor.listen([&] { ++notices; });
  UiLog log;
  cursor.id = "42";
  cursor.updateCursorId({});
  EXPECT_TRUE(log.contains("WARNING: updateCursorId 42, cache is null. without notifyListeners()"));
  EXPECT_TRUE(cursor.image) << "the previous shape stays";
  EXPECT_EQ(cursor.hotx, 1);
  // The cache is emptied although the image and hotspot stay, so code that reads the cache must
  // expect it to be missing while a picture is still present.
  EXPECT_FALSE(cursor.cache);
  EXPECT_EQ(notices, 0);
}

TEST_F(RemoteCursorTest, PeerMovesAfterTheFirstTwoSecondsTakeThePointer) {
  engine::ManualClock clock;
  auto ffi = newSession();
  shared_state::initSharedStates(window(), "p");
  models::CursorModel& cursor = *ffi->cursorModel;
  const nlohmann::json at = {{"x", "10.5"}, {"y", "20"}};
  // The first report starts the two-second period. The second comes at 1 s and leaves control
  // here, the third at 3 s hands it to the peer. The protection that follows has ended 1000 ms
  // later.
  run(cursor.updateCursorPosition(at, "p"));
  clock.advance(std::chrono::seconds(1));
  run(cursor.updateCursorPosition(at, "p"));
  EXPECT_TRUE(cursor.gotMouseControl) << "within two seconds of the first report";
  EXPECT_FALSE(cursor.isPeerControlProtected());
  // Reports inside the period still move the cursor and set the moved flag; what they do not do is
  // take control.
  EXPECT_EQ(cursor.x, 10.5);
  EXPECT_TRUE(shared_state::RemoteCursorMovedState.find(window(), "p").get());
  clock.advance(std::chrono::seconds(2));
  run(cursor.updateCursorPosition(at, "p"));
  EXPECT_FALSE(cursor.gotMouseControl);
  EXPECT_TRUE(cursor.isPeerControlProtected());
  clock.advance(std::chrono::milliseconds(1000));
  EXPECT_FALSE(cursor.isPeerControlProtected());
}

TEST_F(RemoteCursorTest, ViewPointsMapToRemotePointsInTheShownRectangle) {
  auto ffi = newSession();
  ffi->ffiModel->_shownRect = QRectF(1920, 0, 1920, 1080);
  models::CanvasModel& canvas = *ffi->canvasModel;
  canvas.viewSize = QSizeF(960, 540);
  canvas.scale = 0.5;
  models::CursorModel& cursor = *ffi->cursorModel;
  // The display origin matches the left edge of the shown rectangle, as on a second display to the
  // right of a 1920 wide one.
  cursor.displayOriginX = 1920;
  // At scale 0.5 the 960 x 540 view covers 1920 x 1080 remote pixels, which is the whole shown
  // rectangle.
  EXPECT_EQ(cursor.getVisibleRect(), QRectF(1920, 0, 1920, 1080));
  // 100 / 0.5 + 1920 = 2120 and 50 / 0.5 = 100. A view x of -10 would give 1900, left of the
  // rectangle, so no point is returned.
  EXPECT_EQ(cursor.getRemotePosInRect(100, 50), QPointF(2120, 100));
  EXPECT_FALSE(cursor.getRemotePosInRect(-10, 50));
  EXPECT_EQ(test_support::runTask(cursor.move(100, 50), 3s), true);
  EXPECT_EQ(cursor.offset(), QPointF(2120, 100));
  // With the picture shifted 100 to the left, the view's corner lies 100 / 0.5 = 200 remote pixels
  // in, hence 1920 + 200.
  canvas.x = -100;
  cursor.moveLocal();
  EXPECT_EQ(cursor.offset(), QPointF(2120, 0)) << "the remote point under the view's corner";
}

// The last pointer position sent to the peer.
QPointF lastMouse() {
  std::vector<nlohmann::json> sent = argsOf("session_send_mouse");
  if (sent.empty()) return {-1, -1};
  const nlohmann::json message = nlohmann::json::parse(sent.back()[1].get<std::string>());
  return {std::stod(message["x"].get<std::string>()), std::stod(message["y"].get<std::string>())};
}

TEST_F(RemoteCursorTest, ATouchPanStaysInTheShownRectangle) {
  auto ffi = newSession();
  ffi->ffiModel->_shownRect = QRectF(0, 0, 1920, 1080);
  ffi->canvasModel->viewSize = QSizeF(1920, 1080);
  models::CursorModel& cursor = *ffi->cursorModel;
  struct Case {
    QPointF from, delta, to;
  };
  // The limits work per axis as long as one axis stays in range: 1950 is cut to 1920 while y still
  // moves to 510. With both axes out, at 1950 and 1120, the whole move is dropped.
  const Case cases[] = {
      {{1900, 500}, {50, 10}, {1920, 510}},    // stopped at the right edge
      {{100, 100}, {-30, -20}, {70, 80}},      // an ordinary move
      {{1900, 1070}, {50, 50}, {1900, 1070}},  // outside both ranges: no move at all
  };
  for (const Case& c : cases) {
    cursor.x = c.from.x();
    cursor.y = c.from.y();
    run(cursor.updatePan(c.delta, {10, 10}, true));
    EXPECT_EQ(cursor.offset(), c.to) << c.from.x() << "," << c.from.y() << " by " << c.delta.x() << "," << c.delta.y();
  }
  // The dropped third case sends nothing, so the last message is still that of the second.
  EXPECT_EQ(lastMouse(), QPointF(70, 80)) << "the kept move was sent";
}

TEST_F(RemoteCursorTest, AFingerOverAnotherRemoteWindowMovesItsPointer) {
  auto ffi = newSession();
  ffi->ffiModel->_shownRect = QRectF(0, 0, 1920, 1080);
  ffi->canvasModel->viewSize = QSizeF(800, 600);
  models::CursorModel& cursor = *ffi->cursorModel;
  cursor.x = 100;
  cursor.y = 100;
  cursor.windowRect = QRectF(0, 0, 800, 600);
  models::RemoteWindowCoords other;
  other.windowRect = QRectF(900, 0, 400, 300);
  // The offset is the other frame's corner as seen from this window; subtracting it turns a finger
  // position here into one in the other window.
  other.relativeOffset = QPointF(900, 0);
  other.canvas.scale = 0.5;
  other.cursor.offset = QPointF(1000, 200);
  cursor.remoteWindowCoords = {other};
  // The finger at x 1000 is past this window's 800 and inside the other's 900 to 1300, so the
  // other record's scale and cursor offset are used and the pan delta is not.
  run(cursor.updatePan({5, 5}, {1000, 100}, true));
  EXPECT_EQ(lastMouse(), QPointF(1200, 400)) << "(1000 - 900) / 0.5 + 1000, 100 / 0.5 + 200";
  EXPECT_EQ(cursor.offset(), QPointF(100, 100)) << "this window's cursor stays";
  // 850 lies in the gap between the two frames, so the delta applies to this window's own cursor.
  run(cursor.updatePan({5, 5}, {850, 100}, true));
  EXPECT_EQ(cursor.offset(), QPointF(105, 105)) << "over no window: the ordinary move";
  cursor.clearRemoteWindowCoords();
  EXPECT_FALSE(cursor.windowRect);
  EXPECT_TRUE(cursor.remoteWindowCoords.empty());
}

TEST_F(RemoteCursorTest, ADragCollectsTheOtherWindowsRelativeToThisFrame) {
  auto ffi = newSession();
  models::CursorModel& cursor = *ffi->cursorModel;
  models::RemoteWindowCoords other;
  other.windowRect = QRectF(1100, 50, 400, 300);
  // The list is encoded twice: an array of strings, each holding one record as JSON text.
  const std::string list = nlohmann::json::array({other.toJson().dump()}).dump();
  // Shared ownership lets the handler keep the list alive even if it is held longer than this
  // test's own variables.
  auto asked = std::make_shared<std::vector<std::string>>();
  engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
      .setMethodCallHandler([asked, list](const engine::MethodCall& call, engine::MethodResult result) {
        const engine::EncodableValue* method = call.arguments.find("method");
        asked->push_back(method && method->asString() ? *method->asString() : "?");
        result.success(list);
      });
  engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
      .setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method != "getFrame") return result.success(engine::EncodableValue());
        result.success(engine::makeMap({{"x", 100.0}, {"y", 20.0}, {"width", 800.0}, {"height", 600.0}}));
      });
  cursor.trySetRemoteWindowCoords();
  EXPECT_TRUE(cursor.remoteWindowCoords.empty()) << "filled on a later turn";
  // The frame and the records arrive through channel replies, so the test has to pump events until
  // the frame is set.
  ASSERT_TRUE(test_support::pumpUntil([&] { return cursor.windowRect.has_value(); }, 2s));
  EXPECT_EQ(*asked, std::vector<std::string>{"remote_window_coords"});
  EXPECT_EQ(*cursor.windowRect, QRectF(100, 20, 800, 600));
  ASSERT_EQ(cursor.remoteWindowCoords.size(), 1u);
  // The other frame's corner minus this one's: 1100 - 100 and 50 - 20.
  EXPECT_EQ(cursor.remoteWindowCoords[0].relativeOffset, QPointF(1000, 30));

  engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
      .setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) {
        result.error("hidden", "no frame");
      });
  UiLog log;
  cursor.trySetRemoteWindowCoords();
  // The frame from the first round is still set, so its disappearance marks the end of the failed
  // second round. Old records must go with it, since their offsets are relative to that frame.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !cursor.windowRect.has_value(); }, 2s));
  EXPECT_TRUE(cursor.remoteWindowCoords.empty()) << "no record without this window's frame";
  // The warning is waited for separately, so the test does not depend on it being logged before
  // the frame is cleared.
  EXPECT_TRUE(test_support::pumpUntil([&] { return log.contains("it may be hidden"); }, 1s));
}

}  // namespace
