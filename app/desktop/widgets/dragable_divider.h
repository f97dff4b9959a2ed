#pragma once
// DraggableDivider: the thin vertical line between two columns; dragging it reports horizontal moves.
#include <QColor>
#include <QWidget>
#include <functional>

namespace desktop {

class DraggableDivider : public QWidget {
 public:
  static constexpr QRgb kColor = 0xC8B1AFAF;
  // Each pointer move while a button is held gives its horizontal delta in logical pixels.
  explicit DraggableDivider(std::function<void(double dx)> onMove, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {3, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::function<void(double)> onMove_;
  double lastX_ = 0;
};

}  // namespace desktop
