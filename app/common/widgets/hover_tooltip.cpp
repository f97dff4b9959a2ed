/*
 * Watches a widget's mouse events and shows a tooltip once the pointer has stayed on the same text
 * for the wait. Moves go to rest, which starts a timer for each new text, while leaving or
 * pressing goes to stop. The timers are not cancelled: stop raises generation_, and a timer
 * holding an older number does nothing.
 */
#include "common/widgets/hover_tooltip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include "common/plain_tool_tip.h"
#include "engine/ui_tasks.h"

namespace common {

HoverToolTip::HoverToolTip(QWidget* watched, std::chrono::milliseconds wait, TextAt textAt)
    : QObject(watched), watched_(watched), wait_(wait), textAt_(std::move(textAt)) {
  // Without tracking, moves arrive only while a button is held.
  watched_->setMouseTracking(true);
  watched_->installEventFilter(this);
}

void HoverToolTip::rest(QPoint at, QPoint globalAt) {
  const QString text = textAt_(at);
  // Moving within the same text neither restarts the wait nor moves the tooltip.
  if (text == text_) return;
  stop();
  text_ = text;
  if (text_.isEmpty()) return;
  const uint64_t generation = generation_;
  engine::singleShot(this, wait_, [this, generation, globalAt] {
    if (generation != generation_) return;
    QToolTip::showText(globalAt, plainToolTip(text_), watched_);
    shown_ = true;
  });
}

void HoverToolTip::stop() {
  ++generation_;
  text_.clear();
  if (shown_) QToolTip::hideText();  // only our own
  shown_ = false;
}

bool HoverToolTip::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto move = static_cast<QMouseEvent*>(event);
      rest(move->position().toPoint(), move->globalPosition().toPoint());
      break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
      stop();
      break;
    case QEvent::ToolTip:
      return true;  // the system's own delay is not ours
    default:
      break;
  }
  return false;
}

}  // namespace common
