// The tag dots drawn into an image: where each dot lies, which are discs and which crescents, and the gaps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <optional>
#include <vector>

#include "common/widgets/address_book/tag_painter.h"

namespace {

using address_book::TagPainter;

// Drawn magnified so that a logical pixel spans many image pixels; the origin sits at (originX, originY).
constexpr int kScale = 10;
constexpr double kOriginX = 40;
constexpr double kOriginY = 2;

QImage draw(const std::vector<QColor>& colors, double radius) {
  QImage image(int(kOriginX + 2) * kScale, int(kOriginY + 2 * radius + 2) * kScale, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(kScale, kScale);
  painter.translate(kOriginX, kOriginY);
  TagPainter(colors, radius).paint(painter, QSizeF(100, 100));
  return image;
}

// The colour at a logical point relative to the origin, or none when nothing is drawn there.
std::optional<QColor> at(const QImage& image, double x, double y) {
  const QColor c = image.pixelColor(int((kOriginX + x) * kScale), int((kOriginY + y) * kScale));
  if (c.alpha() == 0) return std::nullopt;
  return c;
}

struct Case {
  double radius;
  std::vector<QColor> colors;
};

class TagPainterTest : public ::testing::TestWithParam<Case> {};

TEST_P(TagPainterTest, DotsLieRightToLeftFromTheOriginAsOneDiscAndCrescentsWithGaps) {
  const auto [r, colors] = GetParam();
  const QImage image = draw(colors, r);
  const size_t n = colors.size();
  // Every image pixel whose centre lies clearly inside or outside each circle has the colour the geometry gives.
  int checked = 0;
  for (int py = 0; py < image.height(); ++py) {
    for (int px = 0; px < image.width(); ++px) {
      const double x = (px + 0.5) / kScale - kOriginX;
      const double y = (py + 0.5) / kScale - kOriginY;
      std::optional<QColor> expected;
      bool clear = true;
      for (size_t j = 0; j < n; ++j) {
        const double cx = -double(n - j) * (r + 1);
        const double own = std::hypot(x - cx, y - r);
        const double cutting = std::hypot(x - (cx - r), y - r);
        if (std::abs(own - r) < 0.15 || (j > 0 && std::abs(cutting - r) < 0.15)) clear = false;
        if (own < r && (j == 0 || cutting > r)) expected = colors[j];
      }
      if (!clear) continue;
      ++checked;
      const QColor actual = image.pixelColor(px, py);
      if (expected) {
        ASSERT_EQ(actual.rgba(), expected->rgba()) << "at " << x << "," << y;
      } else {
        ASSERT_EQ(actual.alpha(), 0) << "at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(checked, 0);
  // The last colour's dot is centred r + 1 left of the origin and r below it; nothing lies right of the origin.
  EXPECT_EQ(at(image, -(r + 1), r), colors.back());
  EXPECT_FALSE(at(image, 0.5, r));
  EXPECT_FALSE(at(image, -(r + 1), 2 * r + 0.5));
  // The first is a full disc: its left edge is drawn.
  const double first = -double(n) * (r + 1);
  EXPECT_EQ(at(image, first - r + 0.3, r), colors.front());
  EXPECT_FALSE(at(image, first - r - 0.3, r));
  // Each further dot is cut on its left: a 1 px gap after its neighbour's right edge, then its own colour.
  for (size_t j = 1; j < n; ++j) {
    const double cx = -double(n - j) * (r + 1);
    EXPECT_FALSE(at(image, cx - 1 + 0.2, r)) << "gap before dot " << j;
    EXPECT_FALSE(at(image, cx - 0.2, r)) << "gap before dot " << j;
    EXPECT_EQ(at(image, cx + 0.3, r), colors[j]) << "dot " << j;
  }
}

const QColor kRed(0xFF, 0, 0), kGreen(0, 0xC0, 0), kBlue(0x48, 0x9D, 0xFA);

INSTANTIATE_TEST_SUITE_P(Rows, TagPainterTest,
                         ::testing::Values(Case{3, {kRed}}, Case{4, {kRed}}, Case{4, {kRed, kGreen, kBlue}},
                                           Case{3, {kBlue, kGreen, kRed}}, Case{4, {kRed, kRed}}));

TEST(TagPainter, KeepsTheColoursReversed) {
  const TagPainter painter({kRed, kGreen, kBlue}, 3);
  EXPECT_EQ(painter.colors(), (std::vector<QColor>{kBlue, kGreen, kRed}));
  EXPECT_EQ(painter.radius(), 3);
}

}  // namespace
