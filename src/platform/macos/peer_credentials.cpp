/*
 * Asks the kernel who is at the other end of a socket and the file system who owns a file.
 */
#include "platform/macos/peer_credentials.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace libkestrio::platform {

PeerCredentials peer_credentials(int socket_fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // A result of another size is treated like a failure, so a partly filled structure is not used.
  if (getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials)) {
    return {};
  }
  PeerCredentials result;
  if (credentials.pid > 0) result.pid = credentials.pid;
  result.uid = credentials.uid;
  return result;
}

std::optional<std::uint32_t> file_owner_uid(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return std::nullopt;
  return status.st_uid;
}

}  // namespace libkestrio::platform
