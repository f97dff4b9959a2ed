#pragma once
// Accepting while the process is out of descriptors: pauses that grow from 10 ms to 1 s, the
// first failure logged and then one summary a second, until an accept succeeds again.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/system/error_code.hpp>

namespace libkestrio::ipc {

// Whether the accept failed for lack of descriptors (of the process or of the system).
bool is_out_of_descriptors(const boost::system::error_code& code);

class AcceptBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstPause = std::chrono::milliseconds(10);
  static constexpr Clock::duration kLongestPause = std::chrono::seconds(1);
  static constexpr Clock::duration kSummaryWindow = std::chrono::seconds(1);

  // One more failure: logs what is due and answers how long to pause before the next accept.
  Clock::duration failed(const std::string& error, Clock::time_point now);
  // An accept succeeded: the pauses start over, and failures not yet told are told.
  void succeeded();

 private:
  Clock::duration pause_ = kFirstPause;
  bool failing_ = false;
  Clock::time_point window_start_{};
  std::uint64_t untold_ = 0;
  std::string last_error_;
};

}  // namespace libkestrio::ipc
