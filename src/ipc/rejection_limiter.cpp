/*
 * Decides under one lock whether an event is logged or counted. The count leaves by one of two
 * ways, the next admitted event or take_summary, and whichever comes first resets it, so no event
 * is told twice.
 */
#include "ipc/rejection_limiter.h"

#include <utility>

namespace libkestrio::ipc {

std::optional<std::uint64_t> RejectionLimiter::admit(Clock::time_point now, bool logged) {
  std::lock_guard guard(lock_);
  // With a window of 5 seconds and a logged event at 0, events at 1 and 4 are counted and one at 5
  // is logged, returning 2.
  if (!logged && last_logged_ && now - *last_logged_ < window_) {
    ++suppressed_;
    return std::nullopt;
  }
  last_logged_ = now;
  const std::uint64_t left_out = suppressed_;
  suppressed_ = 0;
  return left_out;
}

std::optional<RejectionLimiter::Clock::time_point> RejectionLimiter::arm_summary(
    Clock::time_point now) {
  std::lock_guard guard(lock_);
  // A summary whose timer went with its runtime is given up a window after it was due.
  if (suppressed_ == 0 || !last_logged_ || (summary_due_ && now < *summary_due_ + window_)) {
    return std::nullopt;
  }
  summary_due_ = *last_logged_ + window_;
  return summary_due_;
}

std::optional<std::uint64_t> RejectionLimiter::take_summary() {
  std::lock_guard guard(lock_);
  summary_due_.reset();
  if (suppressed_ == 0) return std::nullopt;
  return std::exchange(suppressed_, 0);
}

RejectionLimiter& rejection_limiter() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* limiter = new RejectionLimiter;
  return *limiter;
}

}  // namespace libkestrio::ipc
