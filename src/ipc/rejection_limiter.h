#pragma once
// At most one logged rejection every 5 seconds; the rest are counted.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace libkestrio::ipc {

class RejectionLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kWindow = std::chrono::seconds(5);

  // The number of rejections left out since the last logged one when this one is to be
  // logged; none when it is counted instead.
  std::optional<std::uint64_t> admit(Clock::time_point now);

 private:
  std::mutex lock_;
  std::optional<Clock::time_point> last_logged_;
  std::uint64_t suppressed_ = 0;
};

// The process's one limiter, shared by every protected endpoint.
RejectionLimiter& rejection_limiter();

}  // namespace libkestrio::ipc
