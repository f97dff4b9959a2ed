#pragma once
// The standard tap: one primary pointer that goes down and up without moving beyond the slop. The down is
// reported once the press deadline passes or the tap wins its arena; up and tap once it has won.
#include <chrono>
#include <functional>
#include <optional>

#include "common/widgets/gestures/details.h"
#include "common/widgets/gestures/primary_pointer_recognizer.h"

namespace gestures {

class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit TapGestureRecognizer(GestureDispatcher& dispatcher,
                                std::optional<std::chrono::milliseconds> deadline = std::nullopt);
  ~TapGestureRecognizer() override;

  std::function<void(const PointerDetails&)> onTapDown;
  std::function<void(const PointerDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  bool hasCallbacks() const override { return onTapDown || onTapUp || onTap || onTapCancel; }
  void deadlinePassed() override { checkDown(); }
  void handleEvent(const PointerEvent& event) override;
  void reset() override;

 private:
  void checkDown();
  void checkUp();

  std::optional<PointerEvent> up_;
  bool sentDown_ = false;
};

}  // namespace gestures
