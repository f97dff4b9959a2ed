// Dragging the toolbar by its grip, and what the drag stores for the peer.
#include <QTest>

#include "desktop/widgets/remote_toolbar/docking.h"
#include "desktop/widgets/remote_toolbar/drag_handle.h"
#include "toolbar_fixture.h"

using namespace toolbar_test;
using remote_toolbar::ToolbarEdge;

namespace {

// Plays a whole drag with mouse events on the grip. The handle is looked up on every call, since
// the bar may have been built again after an earlier drag.
class DockingDragTest : public ToolbarTest {
 protected:
  // Presses the grip, moves the pointer by the offset in steps and releases it there.
  void drag(QPoint offset) {
    QWidget* grip = toolbar()->handle()->grip();
    const QPoint start = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
    // The points are in the grip's own coordinates. An offset of (150, 120) gives moves to (38,
    // 30), (75, 60), (113, 90) and (150, 120) from the start, as QPoint rounds to whole pixels, so
    // the last move is already at the release point.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(grip, start + offset * step / 4);
    test_support::pumpFor(20ms);
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, start + offset);
    test_support::pumpFor(50ms);
  }
};

TEST_F(DockingDragTest, WithoutAnyEdgeDockingADragMovesSidewaysAndStoresTheSameFractionTwice) {
  openInView();
  ASSERT_TRUE(barShown());
  const QRect before = toolbar()->root()->geometry();
  drag(QPoint(150, 120));
  EXPECT_FALSE(toolbar()->dragging());
  EXPECT_EQ(toolbar()->edge(), ToolbarEdge::top) << "the edge never changes";
  // Without a stored position the toolbar starts in the middle at 0.5, so a drag to the right must
  // end above that.
  EXPECT_GT(toolbar()->fraction(), 0.5);
  // Only the sideways value is waited for. The edge and the fraction are read with back() straight
  // afterwards, so they must have been written by then.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !peerOptionWrites("remote-menubar-drag-x").empty(); }));
  EXPECT_EQ(peerOptionWrites("remote-menubar-edge").back(), "top");
  const std::string fraction = peerOptionWrites("remote-menubar-frac").back();
  EXPECT_EQ(peerOptionWrites("remote-menubar-drag-x").back(), fraction);
  EXPECT_EQ(fraction, remote_toolbar::fractionText(toolbar()->fraction()));
  EXPECT_EQ(remote_toolbar::parseNumber(fraction), toolbar()->fraction()) << "the text reads back the same";
  // The root is tested for null on each pass, because the bar may be missing for a moment while it
  // is laid out again.
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->root() && toolbar()->root()->geometry().top() == 0; }));
  EXPECT_GT(toolbar()->root()->geometry().left(), before.left()) << "moved to the right, still on top";
}

TEST_F(DockingDragTest, DragsBeyondEitherEndStoreTheBoundsInTheirWrittenForm) {
  openInView();
  ASSERT_TRUE(barShown());
  // Both distances go well past the window's ends, so the result is the bound itself and not a
  // place that depends on the window's width.
  drag(QPoint(-2000, 0));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !peerOptionWrites("remote-menubar-drag-x").empty(); }));
  EXPECT_EQ(peerOptionWrites("remote-menubar-frac").back(), "0.0");
  EXPECT_EQ(peerOptionWrites("remote-menubar-drag-x").back(), "0.0");
  ASSERT_TRUE(barShown());
  drag(QPoint(4000, 0));
  // The first drag's write is still on record, so a second one is needed before back() tells of
  // this drag.
  ASSERT_TRUE(test_support::pumpUntil([&] { return peerOptionWrites("remote-menubar-drag-x").size() >= 2; }));
  EXPECT_EQ(peerOptionWrites("remote-menubar-frac").back(), "1.0");
  EXPECT_EQ(peerOptionWrites("remote-menubar-drag-x").back(), "1.0");
}

TEST_F(DockingDragTest, MissingBoundsAreWrittenBackAndAStoredPositionIsRestored) {
  // Stored before the view opens, so the toolbar finds a left bound but no right one when it first
  // reads its options.
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("remote-menubar-drag-left", "0.2"));
  // The peer's stored sideways position, as a new tab of the peer finds it.
  standin::control::script("session_get_option", standin::Answer{"0.1"});
  openInView();
  ASSERT_TRUE(barShown());
  std::map<std::string, std::string> written;
  // Gathers the writes by option name, a later one replacing an earlier one. The argument list
  // holds the name first and the value second.
  for (const nlohmann::json& args : argsOf("main_set_local_option")) written[args[0]] = args[1];
  EXPECT_EQ(written.count("remote-menubar-drag-left"), 1u) << "the stored bound is kept";
  EXPECT_EQ(written["remote-menubar-drag-right"], "1.0");
  EXPECT_DOUBLE_EQ(toolbar()->fraction(), 0.2) << "0.1 raised to the left bound";
  EXPECT_EQ(peerOptionWrites("remote-menubar-edge").back(), "top");
  // The raised value is written back as well: the stored 0.1 becomes 0.2 for the peer.
  EXPECT_EQ(peerOptionWrites("remote-menubar-frac").back(), "0.2");
}

TEST_F(DockingDragTest, WithAnyEdgeDockingTheToolbarMovesToTheNearestEdge) {
  run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-multi-edge-toolbar-dock", "Y"));
  openInView();
  ASSERT_TRUE(barShown());
  EXPECT_TRUE(toolbar()->multiEdgeDock());
  QWidget* grip = toolbar()->handle()->grip();
  const QPoint start = grip->rect().center();
  // The target lies 5 pixels inside the right edge at half height, turned into grip coordinates
  // because the mouse events are sent to the grip. The mapping holds for the whole drag since the
  // toolbar itself stays put until the release. The edge on preview counts as 50 closer, so the
  // right one wins once half the height is more than 55.
  const QPoint target = grip->mapFrom(toolbar(), QPoint(toolbar()->width() - 5, toolbar()->height() / 2));
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(grip, start + (target - start) * step / 6);
  test_support::pumpFor(20ms);
  EXPECT_TRUE(toolbar()->dragging());
  EXPECT_EQ(toolbar()->previewEdge(), ToolbarEdge::right);
  // Stops the test here if there is no preview, as the next line reads through the pointer.
  ASSERT_NE(toolbar()->preview(), nullptr);
  EXPECT_TRUE(toolbar()->preview()->isVisible());
  EXPECT_EQ(toolbar()->edge(), ToolbarEdge::top) << "the toolbar stays until the release";
  QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, target);
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->edge() == ToolbarEdge::right && toolbar()->root(); }));
  EXPECT_FALSE(toolbar()->preview()->isVisible());
  EXPECT_EQ(peerOptionWrites("remote-menubar-edge").back(), "right");
  EXPECT_TRUE(peerOptionWrites("remote-menubar-drag-x").empty()) << "no sideways drag stored";
  ASSERT_TRUE(barShown());
  // QRect::right() is left plus width minus one, so a bar flush with the edge ends at width() - 1.
  EXPECT_EQ(toolbar()->root()->geometry().right(), toolbar()->width() - 1) << "against the right edge";
  EXPECT_GT(toolbar()->root()->height(), toolbar()->root()->width()) << "a vertical bar";
}

}  // namespace

namespace {

TEST_F(DockingDragTest, ASyncDuringADragWaitsAndDoesNotMoveTheToolbar) {
  openInView();
  ASSERT_TRUE(barShown());
  QWidget* grip = toolbar()->handle()->grip();
  const QPoint start = grip->rect().center();
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(grip, start + QPoint(40 * step, 0));
  ASSERT_TRUE(toolbar()->dragging());
  // Opening the view has already read options, so the check below compares with this count and not
  // with zero.
  const size_t reads = argsOf("session_get_option").size();
  run(toolbar()->syncDockingOptions(true));
  EXPECT_EQ(argsOf("session_get_option").size(), reads) << "deferred: nothing read while dragging";
  // Taken before the release, while the drag still has a preview fraction to read. The release
  // happens at 160, the same point as the last move, so this is also the fraction to be stored.
  const double dragged = *toolbar()->previewFraction();
  QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, start + QPoint(160, 0));
  EXPECT_TRUE(test_support::pumpUntil([&] {
    const std::vector<std::string> writes = peerOptionWrites("remote-menubar-frac");
    return !writes.empty() && writes.back() == remote_toolbar::fractionText(dragged);
  }));
  // Leaves time for the postponed sync to run. Had it brought back an older position, one of the
  // two checks below would fail.
  test_support::pumpFor(100ms);
  EXPECT_DOUBLE_EQ(toolbar()->fraction(), dragged) << "the deferred sync keeps the released place";
  EXPECT_EQ(peerOptionWrites("remote-menubar-frac").back(), remote_toolbar::fractionText(dragged));
}

}  // namespace
