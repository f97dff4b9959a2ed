#pragma once
// TagPainter: a peer's tag colours as a row of dots that ends just left of the painter's origin.
#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <vector>

namespace address_book {

class TagPainter {
 public:
  // The first colour becomes the leftmost dot.
  TagPainter(const std::vector<QColor>& colors, double radius);

  // Draws the dots with their centres radius below the origin: the last colour's centre radius + 1 to its left,
  // each earlier one a further radius + 1 to the left; the leftmost is a disc, the others crescents that leave
  // a 1 px gap to their left neighbour. The size is not used.
  void paint(QPainter& canvas, const QSizeF& size) const;

  // The colours in reverse order of the constructor's.
  const std::vector<QColor>& colors() const { return colors_; }
  double radius() const { return radius_; }

 private:
  std::vector<QColor> colors_;
  double radius_;
};

}  // namespace address_book
