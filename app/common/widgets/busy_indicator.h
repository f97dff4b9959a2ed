#pragma once
// A circular progress indicator that turns while shown.
#include <QTimer>
#include <QWidget>

namespace common {

class BusyIndicator : public QWidget {
 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override { turn_.start(); }
  void hideEvent(QHideEvent*) override { turn_.stop(); }

 private:
  QTimer turn_;
  int angle_ = 0;
};

}  // namespace common
