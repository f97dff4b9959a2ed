#include "ipc/rejection_limiter.h"

namespace libkestrio::ipc {

std::optional<std::uint64_t> RejectionLimiter::admit(Clock::time_point now) {
  std::lock_guard guard(lock_);
  if (last_logged_ && now - *last_logged_ < kWindow) {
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
