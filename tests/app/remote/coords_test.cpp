/*
 * Checks the JSON form of canvas and window records, and the test for a point lying inside a
 * window frame.
 */
#include "models/canvas_model.h"
#include "models/remote_coords.h"
#include "session_fixture.h"

namespace {

TEST(RemoteCoords, CanvasRecordsAreWrittenAsRealsAndReadBack) {
  models::CanvasCoords coords{-120.5, 0, 0.5, 0.25, 0, models::ScrollStyle::scrolledge, QSizeF(800, 600)};
  const std::string text = coords.toJson().dump();
  // The exact text matters: whole values keep their decimal point, since fromJson refuses an
  // integer where it expects a real.
  EXPECT_EQ(text,
            R"({"x":-120.5,"y":0.0,"scale":0.5,"scrollX":0.25,"scrollY":0.0,"scrollStyle":"scrolledge",)"
            R"("size":{"w":800.0,"h":600.0}})");
  EXPECT_EQ(models::CanvasCoords::fromJson(nlohmann::json::parse(text)), coords);
  nlohmann::json other = nlohmann::json::parse(text);
  other["scrollStyle"] = "other";
  EXPECT_EQ(models::CanvasCoords::fromJson(other).scrollStyle, models::ScrollStyle::scrollauto);
  other["x"] = 3;
  EXPECT_THROW(models::CanvasCoords::fromJson(other), std::exception) << "an integer is not a real";
  // The second point is the opposite corner, so the width is 110 - 10 and the height 70 - 20.
  EXPECT_EQ(models::RemoteWindowCoords::rectToJson(QRectF(QPointF(10, 20), QPointF(110, 70))).dump(),
            R"({"l":10.0,"t":20.0,"w":100.0,"h":50.0})");
}

TEST(RemoteCoords, APointIsInsideTheFrameAtTheRatio) {
  const QRectF frame(0, 0, 1600, 900);
  // The frame is divided by the ratio, 1600 x 900 becoming 800 x 450, so a y of 440 is inside and
  // 460 is not.
  EXPECT_TRUE(models::isInWindow(frame, 2, 700, 440));
  EXPECT_FALSE(models::isInWindow(frame, 2, 700, 460));
}

}  // namespace
