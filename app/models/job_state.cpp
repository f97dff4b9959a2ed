#include "models/job_state.h"

#include "common/common.h"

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
