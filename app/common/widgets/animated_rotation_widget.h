#pragma once
// A control that turns its icon once, in 200 ms, each time it is pressed.
#include <QIcon>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace common {

class AnimatedRotationWidget : public QWidget {
 public:
  AnimatedRotationWidget(QIcon icon, QString tooltip, std::function<void()> onPressed,
                         std::function<void(bool hovered)> onHover = {}, QWidget* parent = nullptr);
  double turns() const { return turns_; }
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QIcon icon_;
  std::function<void()> onPressed_;
  std::function<void(bool)> onHover_;
  double turns_ = 0;
  double shownTurns_ = 0;
  QVariantAnimation turning_;
};

}  // namespace common
