#pragma once
// Where a transfer job stands, and the status text the job lists show for it.
#include <string>

namespace engine {
class Engine;
}

namespace models {

enum class JobState { none, inProgress, done, error, paused };

namespace JobStateDisplay {
// Translated "Waiting", "Transfer file", "Finished", "Error"; paused: the empty text.
std::string display(engine::Engine& window, JobState state);
}  // namespace JobStateDisplay

}  // namespace models
