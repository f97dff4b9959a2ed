#pragma once
// HoverToolTip: shows the tooltip of the point under the resting pointer of a widget after a wait of its own,
// in place of the system's delay; it hides when the pointer leaves or comes to another text.
#include <QObject>
#include <QPoint>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

namespace common {

class HoverToolTip : public QObject {
 public:
  // The text for a point of the widget; empty: no tooltip there.
  using TextAt = std::function<QString(QPoint)>;
  // Lives as long as the widget.
  HoverToolTip(QWidget* watched, std::chrono::milliseconds wait, TextAt textAt);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rest(QPoint at, QPoint globalAt);
  void stop();

  QWidget* watched_;
  std::chrono::milliseconds wait_;
  TextAt textAt_;
  QString text_;  // the text under the pointer, shown or waited for
  bool shown_ = false;
  uint64_t generation_ = 0;
};

}  // namespace common
