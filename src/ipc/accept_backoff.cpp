/*
 * Paces retries after failed accepts and thins out their log lines. The first failure starts a
 * streak, later ones double the pause and are counted until a summary is due, and a success
 * reports the remainder and resets the streak. The caller supplies the time and does the waiting.
 */
#include "ipc/accept_backoff.h"

#include <algorithm>
#include <cerrno>

#include "common/log_targets.h"
#include "config/log.h"

namespace libkestrio::ipc {

bool is_out_of_descriptors(const boost::system::error_code& code) {
  // The category is compared too, since the same number can mean another error elsewhere.
  return code.category() == boost::system::system_category() &&
         (code.value() == EMFILE || code.value() == ENFILE || code.value() == ENOBUFS ||
          code.value() == ENOMEM);
}

AcceptBackoff::Clock::duration AcceptBackoff::failed(const std::string& error,
                                                     Clock::time_point now) {
  last_error_ = error;
  if (!failing_) {
    failing_ = true;
    window_start_ = now;
    pause_ = kFirstPause;
    TOV_LOG(kIpcTarget, err, "Couldn't get client: {}", error);
    return pause_;
  }
  ++untold_;
  if (now - window_start_ >= kSummaryWindow) {
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause);
    TOV_LOG(kIpcTarget, err, "Couldn't get client: {} ({} more times; retrying in up to {} ms)",
            error, untold_, longest.count());
    untold_ = 0;
    window_start_ = now;
  }
  // Pauses run 10, 20, 40, 80, 160, 320, 640 and then stay at 1000 ms.
  pause_ = std::min(pause_ * 2, kLongestPause);
  return pause_;
}

void AcceptBackoff::succeeded() {
  if (!failing_) return;
  if (untold_ > 0) {
    TOV_LOG(kIpcTarget, err, "Couldn't get client: {} ({} more times)", last_error_, untold_);
  }
  TOV_LOG(kIpcTarget, info, "Accepting clients again");
  failing_ = false;
  untold_ = 0;
  pause_ = kFirstPause;
}

}  // namespace libkestrio::ipc
