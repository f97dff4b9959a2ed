#pragma once
// At most one logged rejection per window (5 seconds unless given); the rest are counted, and
// told with the next logged one or in a summary when the window ends.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace libkestrio::ipc {

class RejectionLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kWindow = std::chrono::seconds(5);

  explicit RejectionLimiter(Clock::duration window = kWindow) : window_(window) {}

  // The number of rejections left out since the last logged one when this one is to be
  // logged (always when `logged` is set); none when it is counted instead.
  std::optional<std::uint64_t> admit(Clock::time_point now, bool logged = false);

  // When the summary of the events counted in the current window is due (the window's end),
  // once per window; none when nothing is counted or a summary is already on its way.
  std::optional<Clock::time_point> arm_summary(Clock::time_point now);
  // The events counted and not yet told, to be written as the window's summary (they are then
  // told); none when a logged event already told them.
  std::optional<std::uint64_t> take_summary();

 private:
  const Clock::duration window_;
  std::mutex lock_;
  std::optional<Clock::time_point> last_logged_;
  std::uint64_t suppressed_ = 0;
  std::optional<Clock::time_point> summary_due_;
};

// The process's one limiter, shared by every protected endpoint.
RejectionLimiter& rejection_limiter();

}  // namespace libkestrio::ipc
