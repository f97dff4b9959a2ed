/*
 * Turns a job's state into its translated text and a pair of sizes into a percentage. Neither
 * function keeps state.
 */
#include "models/job_state.h"

#include <cmath>

#include "common/common.h"

namespace models {

std::string percentText(int64_t finished, int64_t total) {
  // A total below 1 skips the division, which avoids dividing by zero. With 2 of 3 bytes the value
  // is 66.67 and the text "67%".
  const double percent = total >= 1 ? static_cast<double>(finished) / static_cast<double>(total) * 100 : 0;
  return std::to_string(static_cast<int64_t>(std::llround(percent))) + "%";
}

}  // namespace models

namespace models::JobStateDisplay {

std::string display(engine::Engine& window, JobState state) {
  switch (state) {
    case JobState::none:
      return common::translate(window, "Waiting");
    case JobState::inProgress:
      return common::translate(window, "Transfer file");
    case JobState::done:
      return common::translate(window, "Finished");
    case JobState::error:
      return common::translate(window, "Error");
    case JobState::paused:
      break;
  }
  return "";
}

}  // namespace models::JobStateDisplay
