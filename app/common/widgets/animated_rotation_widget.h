#pragma once
// A control that turns its icon once, in 200 ms, each time it is pressed; while spinning it keeps turning
// and stops at the end of the turn in which spinning ends. Turns end on the engine's clock.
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
  // A rise adds a turn; each turn that ends while spinning adds the next.
  void setSpinning(bool spinning);
  bool spinning() const { return spinning_; }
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
  void addTurn();

  double turns_ = 0;
  bool spinning_ = false;
  int lastTurn_ = 0;  // numbers the turns, so only the latest one's end goes on spinning
  double shownTurns_ = 0;
  QVariantAnimation turning_;
};

}  // namespace common
