#pragma once
// What the tap and the long press share: one primary pointer at a time, given up once it moves beyond the
// slop or is cancelled, and a deadline that starts when it goes down.
#include <chrono>
#include <memory>
#include <optional>

#include "common/timers.h"
#include "common/widgets/gestures/recognizer.h"

namespace gestures {

class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  ~PrimaryPointerGestureRecognizer() override;

  double slop = 18;

  // Only while no pointer is down, for the primary button, and with a callback to call.
  bool isPointerAllowed(const PointerEvent& down) const override;
  void addAllowedPointer(const PointerEvent& down) override;
  void dispose() override { reset(); }

 protected:
  // Without a deadline none is started.
  PrimaryPointerGestureRecognizer(GestureDispatcher& dispatcher, std::optional<std::chrono::milliseconds> deadline);

  virtual bool hasCallbacks() const = 0;
  virtual void deadlinePassed() = 0;
  void didStopTrackingLastPointer(int) override {}

  // The event belongs to the pointer that is down.
  bool isDownPointer(int pointer) const { return down_ && pointer == down_->pointer; }
  bool isBeyondSlop(const PointerEvent& event) const;
  void stopDeadline() { deadlineTimer_.reset(); }
  // Rejects the pointer, also when it had already won its arena.
  void giveUp();
  // Forgets the pointer and rejects what is left of it; a subclass clears its own state, then calls this.
  virtual void reset();

  std::optional<PointerEvent> down_;
  bool won_ = false;

 private:
  std::optional<std::chrono::milliseconds> deadline_;
  std::unique_ptr<common::OneShotTimer> deadlineTimer_;
};

}  // namespace gestures
