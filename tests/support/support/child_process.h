#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace norvane_test {

// The child's exit status (128 + signal when a signal ended it), or none when it did not end
// within the bound.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds bound);

// Kills and reaps a child.
void stop_child(pid_t pid);

}  // namespace norvane_test
