#pragma once
// ImagePainter: one picture at an offset and scale; PainterView paints one on screen.
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QWidget>
#include <functional>

namespace widgets {

struct ImagePainter {
  // The filter by which a picture is scaled; Qt's raster smoothing is bilinear for medium and high alike.
  enum class FilterQuality { none, medium, high };

  const QImage* image = nullptr;  // none: nothing is painted
  double x = 0;                   // the picture's top-left, in scaled units
  double y = 0;
  double scale = 1.0;

  // None within 0.001 of 1, medium above, high above 10.
  static FilterQuality filterQuality(double scale);
  // Where the picture lands, in the painter's own units.
  QRectF target() const;
  void paint(QPainter& painter) const;
};

// An opaque widget that shows a painter over the picture its source gives at paint time (none: nothing),
// so that it holds no reference of its own to the picture's pixels. Where the picture does not cover it,
// it fills with its palette's window brush.
class PainterView : public QWidget {
 public:
  using Source = std::function<const QImage*()>;
  explicit PainterView(Source source, QWidget* parent = nullptr);
  // Repaints.
  void setPainter(double x, double y, double scale);
  const QImage* image() const { return source_(); }
  ImagePainter painter() const { return {image(), x_, y_, scale_}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Source source_;
  double x_ = 0;
  double y_ = 0;
  double scale_ = 1.0;
};

}  // namespace widgets
