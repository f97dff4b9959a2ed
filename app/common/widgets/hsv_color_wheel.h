#pragma once
// A colour wheel: the hue around the disc, the saturation from the centre out, the value on a slider below.
#include <QColor>
#include <QImage>
#include <QSlider>
#include <QWidget>
#include <functional>

class HsvColorWheel : public QWidget {
 public:
  explicit HsvColorWheel(std::function<void(QColor)> onChanged, QWidget* parent = nullptr);
  QColor color() const { return QColor::fromHsvF(hue_, saturation_, value_); }
  // Shows the colour without reporting it.
  void setColor(const QColor& color);
  // The disc's square, in the wheel's coordinates.
  QRect discRect() const;
  QSlider* valueSlider() const { return slider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void pick(QPoint at);
  const QImage& disc();

  std::function<void(QColor)> onChanged_;
  QSlider* slider_;
  double hue_ = 0, saturation_ = 0, value_ = 1;
  QImage disc_;
  double discValue_ = -1;
};
