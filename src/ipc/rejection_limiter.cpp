#include "ipc/rejection_limiter.h"

namespace libkestrio::ipc {

std::optional<std::uint64_t> RejectionLimiter::admit(Clock::time_point now, bool logged) {
  std::lock_guard guard(lock_);
  if (!logged && last_logged_ && now - *last_logged_ < window_) {
    ++suppressed_;
    return std::nullopt;
  }
  last_logged_ = now;
  const std::uint64_t left_out = suppressed_;
  suppressed_ = 0;
  return left_out;
}

RejectionLimiter& rejection_limiter() {
  static auto* limiter = new RejectionLimiter;
  return *limiter;
}

}  // namespace libkestrio::ipc
