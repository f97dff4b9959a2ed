#pragma once
// MenuButton: an icon button on a rounded box (radius 8) in its colour, or its hover colour while hovered.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QMargins>
#include <functional>

namespace desktop {

class MenuButton : public QAbstractButton {
 public:
  MenuButton(std::function<void()> onPressed, QColor color, QColor hoverColor, QIcon icon, QString tooltip,
             QMargins padding = QMargins(5, 1, 5, 1), QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // The tooltip waits 300 ms before it shows.
  bool event(QEvent* event) override;

 private:
  QColor color_;
  QColor hoverColor_;
  QMargins padding_;
  bool hovered_ = false;
};

}  // namespace desktop
