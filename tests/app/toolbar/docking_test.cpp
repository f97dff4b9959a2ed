// The toolbar's docking geometry and the texts it stores and reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/widgets/remote_toolbar/docking.h"

using namespace remote_toolbar;

namespace {

// The fraction f becomes 2f - 1 along the edge, and the other axis is fixed at -1 or 1 by the edge
// itself. On the right edge 0.25 gives y = 2 * 0.25 - 1 = -0.5 with x = 1.
TEST(ToolbarDocking, AlignmentPutsTheToolbarAtItsFractionAlongEachEdge) {
  struct Case {
    ToolbarEdge edge;
    double fraction;
    QPointF alignment;
  };
  for (const Case& c : {Case{ToolbarEdge::top, 0.5, {0, -1}}, Case{ToolbarEdge::right, 0.25, {1, -0.5}},
                        Case{ToolbarEdge::bottom, 1.0, {1, 1}}, Case{ToolbarEdge::left, 0.0, {-1, -1}}}) {
    EXPECT_EQ(alignmentForEdge(c.edge, c.fraction), c.alignment) << edgeText(c.edge) << " " << c.fraction;
  }
}

// Without a measured size 360 by 40 is assumed. A measured size is turned when its longer side
// does not lie along the edge: 30 by 500 becomes 500 by 30 at the bottom.
TEST(ToolbarDocking, SizesLieWithTheirLongerSideAlongTheEdge) {
  EXPECT_EQ(toolbarSizeForEdge(ToolbarEdge::top, std::nullopt), QSizeF(360, 40));
  EXPECT_EQ(toolbarSizeForEdge(ToolbarEdge::left, std::nullopt), QSizeF(40, 360));
  EXPECT_EQ(toolbarSizeForEdge(ToolbarEdge::bottom, QSizeF(30, 500)), QSizeF(500, 30));
  EXPECT_EQ(toolbarSizeForEdge(ToolbarEdge::right, QSizeF(500, 30)), QSizeF(30, 500));
}

TEST(ToolbarDocking, OffsetsLeaveTheFreeRoomByTheFraction) {
  // Along the top the free room is 1000 - 400 = 600, and half of it is 300. At the bottom y is 600
  // - 40 = 560. On the right x is 1000 - 40 = 960 and y is (600 - 400) * 0.5 = 100.
  const QSizeF window(1000, 600), toolbar(400, 40);
  EXPECT_EQ(toolbarOffsetForEdge(ToolbarEdge::top, window, toolbar, 0.5), QPointF(300, 0));
  EXPECT_EQ(toolbarOffsetForEdge(ToolbarEdge::bottom, window, toolbar, 1.0), QPointF(600, 560));
  EXPECT_EQ(toolbarOffsetForEdge(ToolbarEdge::right, window, QSizeF(40, 400), 0.5), QPointF(960, 100));
  EXPECT_EQ(toolbarOffsetForEdge(ToolbarEdge::left, window, QSizeF(40, 400), 0.0), QPointF(0, 0));
}

TEST(ToolbarDocking, DragFractionsKeepWithinTheBoundsAndNeedFreeRoom) {
  // The second argument is taken off the first, and the rest is divided by the free room: (550 -
  // 50) / (1000 - 400). The third and fifth arguments are the left and right bounds.
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(550, 50, 0, 1000, 1, 400), 500.0 / 600);
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(-100, 0, 0.2, 1000, 0.8, 400), 0.2);
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(5000, 0, 0.2, 1000, 0.8, 400), 0.8);
  // A toolbar of 400 in a length of 300 leaves nothing to divide by, so the middle is used and
  // then brought within the bounds.
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(100, 0, 0, 300, 1, 400), 0.5) << "no free room";
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(100, 0, 0.7, 300, 1, 400), 0.7) << "no free room, raised to the bound";
  // A left bound above the right one: raised to the left, then lowered to the right.
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(0, 0, 0.9, 1000, 0.1, 400), 0.1);
  // The same order without free room: 0.5 is raised to 0.9 and then lowered to 0.1. Swapping the
  // two steps would give 0.9.
  EXPECT_DOUBLE_EQ(fractionForAlignedDrag(100, 0, 0.9, 300, 0.1, 400), 0.1);
}

TEST(ToolbarDocking, TheNearestEdgeFavoursThePreviewBy50AndTiesKeepTheEarlierEdge) {
  const QSizeF window(1000, 600);
  // 40 from the top, 30 from the right: the preview on top keeps it until the right is more than 50 closer.
  EXPECT_EQ(nearestToolbarEdge({970, 40}, window, ToolbarEdge::top, ToolbarEdge::top), ToolbarEdge::top);
  // The top is 61 away and counts as 11 with its bonus of 50, so the right edge at 10 wins. One
  // pixel higher both count as 10.
  EXPECT_EQ(nearestToolbarEdge({990, 61}, window, ToolbarEdge::top, ToolbarEdge::top), ToolbarEdge::right);
  EXPECT_EQ(nearestToolbarEdge({990, 60}, window, ToolbarEdge::top, ToolbarEdge::top), ToolbarEdge::top)
      << "a tie keeps the earlier edge";
  // Without a preview there is no bonus, even though the third argument still says top, so 30
  // beats 40.
  EXPECT_EQ(nearestToolbarEdge({970, 40}, window, ToolbarEdge::top, std::nullopt), ToolbarEdge::right);
  EXPECT_EQ(nearestToolbarEdge({500, 300}, QSizeF(1000, 600), ToolbarEdge::left, std::nullopt), ToolbarEdge::top)
      << "equal distances: top first";
  // No comparison with NaN holds, so no edge can be the nearest and the edge passed as the third
  // argument comes back.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(nearestToolbarEdge({nan, nan}, window, ToolbarEdge::bottom, std::nullopt), ToolbarEdge::bottom);
}

TEST(ToolbarDocking, FractionTextsReadBackTheSameWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole values keep one decimal, small ones are written out instead of as 1e-05, and a third
  // needs all sixteen digits to read back as the same double.
  for (const Case& c : {Case{0.5, "0.5"}, Case{1.0, "1.0"}, Case{0.0, "0.0"}, Case{0.1, "0.1"},
                        Case{1e-5, "0.00001"}, Case{1.0 / 3, "0.3333333333333333"}}) {
    EXPECT_EQ(fractionText(c.value), c.text);
    EXPECT_EQ(parseNumber(fractionText(c.value)), c.value) << c.text;
  }
}

TEST(ToolbarDocking, NumbersAreFiniteDecimalTexts) {
  EXPECT_EQ(parseNumber(" 0.25 "), 0.25);
  EXPECT_EQ(parseNumber("+1"), 1.0);
  // The whole text must be a number, so "0.5x" fails. 1e999 is well formed but too large for a
  // double, so it is refused like the infinities.
  for (const char* text : {"", " ", "abc", "0.5x", "inf", "-inf", "nan", "1e999"}) {
    EXPECT_EQ(parseNumber(text), std::nullopt) << text;
  }
}

TEST(ToolbarDocking, TheStoredFractionFollowsTheDockingInEffect) {
  const std::optional<std::string> none;
  // The arguments are the edge, the sideways drag, whether any edge may be used, and the stored
  // fraction. With docking at the top only, the stored 0.9 is ignored and a missing drag means the
  // middle.
  EXPECT_EQ(toolbarRawFraction(ToolbarEdge::top, none, false, std::string("0.9")), "0.5");
  EXPECT_EQ(toolbarRawFraction(ToolbarEdge::top, std::string("0.2"), false, std::string("0.9")), "0.2");
  EXPECT_EQ(toolbarRawFraction(ToolbarEdge::left, std::string("0.2"), true, none), "0.5");
  EXPECT_EQ(toolbarRawFraction(ToolbarEdge::top, std::string("0.2"), true, none), "0.2")
      << "the top edge without a fraction falls back on the sideways drag";
  EXPECT_EQ(toolbarRawFraction(ToolbarEdge::right, none, true, std::string("0.7")), "0.7");
  // The bounds limit horizontal edges only; the left edge has the full range.
  EXPECT_EQ(fractionBoundsForEdge(ToolbarEdge::left, 0.3, 0.6), std::make_pair(0.0, 1.0));
  EXPECT_EQ(fractionBoundsForEdge(ToolbarEdge::bottom, 0.3, 0.6), std::make_pair(0.3, 0.6));
}

TEST(ToolbarDocking, EdgeTextsReadBackAndUnknownTextsMeanTop) {
  for (ToolbarEdge edge : {ToolbarEdge::top, ToolbarEdge::right, ToolbarEdge::bottom, ToolbarEdge::left}) {
    EXPECT_EQ(parseEdge(edgeText(edge)), edge);
  }
  EXPECT_EQ(parseEdge(std::nullopt), ToolbarEdge::top);
  // The match is exact, so capitals count as unknown.
  EXPECT_EQ(parseEdge(std::string("RIGHT")), ToolbarEdge::top);
}

}  // namespace
