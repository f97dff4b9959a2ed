/*
 * Formats a failed reply write and logs it through a limiter of its own. An admitted failure is
 * written at once with the count of those left out before it; a counted one asks for a window
 * summary, so the count is told even if no further failure follows.
 */
#include "ipc/reply_failure.h"

#include <spdlog/fmt/fmt.h>

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/log_values.h"
#include "ipc/window_summary.h"

namespace libkestrio::ipc {

std::string debug_text(const tov_common::bytes_codec::IoError& error) {
  if (error.code) {
    return fmt::format("Os {{ code: {}, message: \"{}\" }}", error.code.value(), error.text);
  }
  return fmt::format("Custom {{ error: \"{}\" }}", error.text);
}

void log_reply_failure(const boost::asio::any_io_executor& executor,
                       const tov_common::bytes_codec::IoError& error, std::source_location place) {
  // Kept for the life of the process, since the scheduled summary is given this limiter by
  // reference.
  static auto* limiter = new RejectionLimiter(std::chrono::seconds(1));
  const auto left_out = limiter->admit(RejectionLimiter::Clock::now());
  if (!left_out) {
    schedule_window_summary(executor, *limiter, [](std::uint64_t count) {
      TOV_LOG(kIpcTarget, debug, "Failed to write {} more replies", count);
    });
    return;
  }
  if (*left_out > 0) {
    TOV_LOG(kIpcTarget, debug, "{}, {} (suppressed {} similar events)", debug_text(error),
            call_place(kIpcTarget, place), *left_out);
  } else {
    TOV_LOG(kIpcTarget, debug, "{}, {}", debug_text(error), call_place(kIpcTarget, place));
  }
}

}  // namespace libkestrio::ipc
