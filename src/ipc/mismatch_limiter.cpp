/*
 * Chooses which refusals get logged, using a locked set of known peers and a shared time window.
 */
#include "ipc/mismatch_limiter.h"

namespace libkestrio::ipc {

std::optional<std::uint64_t> MismatchLimiter::admit(const std::string& peer,
                                                    Clock::time_point now) {
  std::lock_guard guard(lock_);
  // The size test comes first, so a full set stops growing.
  const bool first = seen_.size() < kRememberedPeers && seen_.insert(peer).second;
  return window_.admit(now, first);
}

MismatchLimiter& mismatch_limiter() {
  // Never deleted, so it stays usable during static destruction.
  static auto* limiter = new MismatchLimiter;
  return *limiter;
}

}  // namespace libkestrio::ipc
