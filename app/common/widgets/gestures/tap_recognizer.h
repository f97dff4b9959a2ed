#pragma once
// The standard tap: one primary pointer that goes down and up without moving beyond the slop. The down is
// reported once the press deadline passes or the tap wins its arena; up and tap once it has won.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/timers.h"
#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/recognizer.h"

namespace gestures {

class TapGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  explicit TapGestureRecognizer(GestureDispatcher& dispatcher,
                                std::optional<std::chrono::milliseconds> deadline = std::nullopt);
  ~TapGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onTapDown;
  std::function<void(const PointerDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  double slop = 18;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  void dispose() override { reset(); }

 protected:
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int) override {}

 private:
  void giveUp();
  void checkDown();
  void checkUp();
  void reset();

  std::optional<std::chrono::milliseconds> deadline_;
  std::optional<PointerEvent> down_;
  std::optional<PointerEvent> up_;
  bool won_ = false;
  bool sentDown_ = false;
  std::unique_ptr<common::OneShotTimer> deadlineTimer_;
};

}  // namespace gestures
