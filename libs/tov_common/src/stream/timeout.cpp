/*
 * Supplies the wait length and the error value for time-limited steps, and recognises that error
 * again.
 */
#include "stream/timeout.h"

#include <boost/asio/error.hpp>

namespace tov_common::stream {

std::chrono::steady_clock::duration step_duration(std::uint64_t ms) {
  using namespace std::chrono;
  constexpr auto kThirtyYears = seconds(946080000);
  const auto headroom = steady_clock::time_point::max() - steady_clock::now();
  // Compared with the time left on the clock, since adding a larger wait to the current time would
  // overflow the time point.
  if (ms > static_cast<std::uint64_t>(duration_cast<milliseconds>(headroom).count())) {
    return duration_cast<steady_clock::duration>(kThirtyYears);
  }
  return duration_cast<steady_clock::duration>(milliseconds(ms));
}

bytes_codec::IoError timeout_error() {
  return {bytes_codec::IoErrorKind::Os, "deadline has elapsed",
          make_error_code(boost::asio::error::timed_out)};
}

bool is_timeout(const bytes_codec::IoError& error) {
  // The text is compared too, so a timed_out code from the system with other wording does not
  // count.
  return error.kind == bytes_codec::IoErrorKind::Os &&
         error.code == boost::asio::error::timed_out && error.text == "deadline has elapsed";
}

}  // namespace tov_common::stream
