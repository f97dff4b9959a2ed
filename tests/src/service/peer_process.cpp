/*
 * Forks the children that play clients and foreign executables in the service tests. They end
 * through _exit, so a child never returns into the test runner, and its exit code carries the
 * result.
 */
#include "peer_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/macos/executable_path.h"
#include "support/wait.h"

namespace service_test {
namespace {

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(3);
  return fd;
}

}  // namespace

pid_t fork_requesting_peer(const std::string& socket_path, std::optional<uid_t> user) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Writing to a closed connection then fails with an error and exits 1, instead of killing the
  // child by signal.
  signal(SIGPIPE, SIG_IGN);
  if (user && (setgid(*user) != 0 || setuid(*user) != 0)) _exit(4);
  const int fd = connect_to(socket_path);
  static const char request[] = "{\"t\":\"SyncConfig\",\"c\":null}";
  unsigned char frame[64];
  const std::size_t length = sizeof(request) - 1;
  // The one-byte header holds the length shifted left by two: 27 bytes give 108. This form fits
  // bodies of up to 63 bytes.
  frame[0] = static_cast<unsigned char>(length << 2);
  std::memcpy(frame + 1, request, length);
  // A rejected peer may find the connection closed before it writes.
  if (write(fd, frame, length + 1) != static_cast<ssize_t>(length + 1)) _exit(1);
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, 5000) != 1) _exit(6);
  char reply[256];
  _exit(read(fd, reply, sizeof(reply)) > 0 ? 0 : 1);
}

pid_t spawn_program(const std::filesystem::path& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(7);
  }
  // Until exec, the child still shows this process's path, so a changed path marks the moment the
  // program runs.
  const auto before = libkestrio::platform::process_executable_path(getpid());
  // Until the child runs the program; a loaded machine may take long to start it.
  norvane_test::eventually([&] {
    const auto now = libkestrio::platform::process_executable_path(pid);
    return now && now != before;
  }, std::chrono::seconds(30));
  return pid;
}

}  // namespace service_test
