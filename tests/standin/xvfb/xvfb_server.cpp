/*
 * Starts Xvfb as a child process, learns its display number through a pipe and stops the child on
 * destruction. When the pipe cannot be made or no number arrives, display_ stays empty, yet a
 * child that was forked is still stopped and reaped.
 */
#include "xvfb_server.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::XvfbServer(const std::string& screen) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that exits early, such as with 127 after a failed
  // exec, ends the pipe and so the wait, instead of using up the 10 s.
  close(pipeFds[1]);
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd watched{pipeFds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && poll(&watched, 1, 100) >= 0) {
    if (!(watched.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipeFds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Gives the child about 5 s (50 times 0.1 s) to end. Once it is reaped, waitpid returns -1
  // rather than 0, so SIGKILL is skipped.
  for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(100'000);
  if (waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}
