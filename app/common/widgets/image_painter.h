#pragma once
// ImagePainter: one picture at an offset and scale; PainterView paints one on screen.
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QWidget>
#include <optional>

namespace widgets {

struct ImagePainter {
  const QImage* image = nullptr;  // none: nothing is painted
  double x = 0;                   // the picture's top-left, in scaled units
  double y = 0;
  double scale = 1.0;

  // Quality: none within 0.001 of 1, medium above, high above 10.
  static bool smooths(double scale);
  void paint(QPainter& painter) const;
};

// A widget that shows a painter; setPainter repaints.
class PainterView : public QWidget {
 public:
  explicit PainterView(QWidget* parent = nullptr);
  void setPainter(std::optional<QImage> image, double x, double y, double scale);
  const std::optional<QImage>& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<QImage> image_;
  double x_ = 0;
  double y_ = 0;
  double scale_ = 1.0;
};

}  // namespace widgets
