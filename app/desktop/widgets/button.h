#pragma once
// FixedWidthButton: the large outlined button 150 wide whose white label shrinks (20 down to 12) to stay on
// one line.
#include <QAbstractButton>
#include <functional>
#include <string>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

class FixedWidthButton : public QAbstractButton {
 public:
  static constexpr int kWidth = 150;
  FixedWidthButton(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                   QWidget* parent = nullptr);
  // The label's font size: the largest from 20 down to 12 at which it fits on one line.
  int labelFontSize() const;
  QSize sizeHint() const override;

  engine::Observable<bool> hovered{false};
  engine::Observable<bool> pressed{false};

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QFont labelFont(int size) const;
};

}  // namespace desktop
