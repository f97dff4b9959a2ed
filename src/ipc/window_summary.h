#pragma once
// Writing a limiter's summary when its window ends, so that a flood that stops is still told.
#include <cstdint>
#include <functional>

#include <boost/asio/any_io_executor.hpp>

#include "ipc/rejection_limiter.h"

namespace libkestrio::ipc {

// Arms, on the executor, the limiter's summary of its current window, when one is due; the
// limiter must outlive the executor's runtime.
void schedule_window_summary(const boost::asio::any_io_executor& executor,
                             RejectionLimiter& limiter,
                             std::function<void(std::uint64_t left_out)> write);

}  // namespace libkestrio::ipc
