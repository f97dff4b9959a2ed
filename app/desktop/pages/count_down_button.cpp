/*
 * Runs the given action on a click, then keeps the button disabled while a one-second timer
 * replaces the label with the seconds left.
 */
#include "desktop/pages/count_down_button.h"

#include "common/common.h"

namespace desktop_setting_page {

CountDownButton::CountDownButton(engine::Engine& window, const std::string& labelKey, int countdownSeconds,
                                 std::function<void()> onPressed, QWidget* parent)
    : QPushButton(parent),
      label_(QString::fromStdString(common::translate(window, labelKey))),
      seconds_(countdownSeconds),
      onPressed_(std::move(onPressed)) {
  setObjectName("countDownButton");
  connect(this, &QPushButton::clicked, this, [this] { start(); });
  show();
}

void CountDownButton::start() {
  if (counting_) return;
  if (onPressed_) onPressed_();
  counting_ = true;
  remaining_ = seconds_;
  timer_ = std::make_unique<engine::PeriodicTimer>(this, std::chrono::seconds(1), [this] { tick(); });
  show();
}

void CountDownButton::tick() {
  if (remaining_ > 0) {
    // With 3 seconds the text runs 3, 2, 1, 0; the fourth tick brings back the label.
    --remaining_;
  } else {
    counting_ = false;
    timer_.reset();
  }
  show();
}

// Hides QWidget::show: it only sets text and enabled state from counting_ and remaining_.
void CountDownButton::show() {
  setEnabled(!counting_);
  setText(counting_ ? QString("%1 s").arg(remaining_) : label_);
}

}  // namespace desktop_setting_page
