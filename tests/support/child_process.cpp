/*
 * Waits a bounded time for a child process to end, or kills and reaps it.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace norvane_test {

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // A death by signal is told as 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void stop_child(pid_t pid) {
  kill(pid, SIGKILL);
  // Reaps the child, which would otherwise stay a zombie.
  waitpid(pid, nullptr, 0);
}

}  // namespace norvane_test
