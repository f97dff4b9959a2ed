#pragma once
// Logging of executable-mismatch refusals: the first refusal of each peer is logged, the rest
// at most one a second with the count of those left out. Every refusal still happens.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "ipc/rejection_limiter.h"

namespace libkestrio::ipc {

class MismatchLimiter {
 public:
  using Clock = RejectionLimiter::Clock;
  static constexpr Clock::duration kWindow = std::chrono::seconds(1);
  // Peers remembered for their first refusal; later peers only count.
  static constexpr std::size_t kRememberedPeers = 1024;

  // The number of refusals left out since the last logged one when this one is to be logged;
  // none when it is counted instead. The peer names who was refused (user and executable).
  std::optional<std::uint64_t> admit(const std::string& peer, Clock::time_point now);
  // The window whose summary tells the refusals left out.
  RejectionLimiter& window() { return window_; }

 private:
  std::mutex lock_;
  std::unordered_set<std::string> seen_;
  RejectionLimiter window_{kWindow};
};

// The process's one limiter, shared by every protected endpoint.
MismatchLimiter& mismatch_limiter();

}  // namespace libkestrio::ipc
