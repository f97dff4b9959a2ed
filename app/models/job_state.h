#pragma once
// Where a transfer job stands, and the status and percentage texts the job lists show for it.
#include <cstdint>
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

// "37%": finished / total rounded to the nearest percent; "0%" without a total.
std::string percentText(int64_t finished, int64_t total);

}  // namespace models
