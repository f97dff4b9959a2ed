#include "ipc/mismatch_limiter.h"

namespace libkestrio::ipc {

std::optional<std::uint64_t> MismatchLimiter::admit(const std::string& peer,
                                                    Clock::time_point now) {
  std::lock_guard guard(lock_);
  const bool first = seen_.size() < kRememberedPeers && seen_.insert(peer).second;
  if (!first && last_logged_ && now - *last_logged_ < kWindow) {
    ++suppressed_;
    return std::nullopt;
  }
  last_logged_ = now;
  const std::uint64_t left_out = suppressed_;
  suppressed_ = 0;
  return left_out;
}

MismatchLimiter& mismatch_limiter() {
  static auto* limiter = new MismatchLimiter;
  return *limiter;
}

}  // namespace libkestrio::ipc
