/*
 * Asks the limiter for a due time and, when it gives one, waits on a timer before taking and
 * writing the summary.
 */
#include "ipc/window_summary.h"

#include <memory>

#include <boost/asio/steady_timer.hpp>

namespace libkestrio::ipc {

void schedule_window_summary(const boost::asio::any_io_executor& executor,
                             RejectionLimiter& limiter,
                             std::function<void(std::uint64_t left_out)> write) {
  const auto due = limiter.arm_summary(RejectionLimiter::Clock::now());
  if (!due) return;
  auto timer = std::make_shared<boost::asio::steady_timer>(executor, *due);
  // The captured pointer keeps the timer alive after this function returns; destroying the timer
  // would cancel the wait.
  timer->async_wait([timer, &limiter, write = std::move(write)](const boost::system::error_code&) {
    if (const auto left_out = limiter.take_summary()) write(*left_out);
  });
}

}  // namespace libkestrio::ipc
