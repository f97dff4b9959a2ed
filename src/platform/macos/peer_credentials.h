#pragma once
// The credentials of the process at the other end of a connected Unix-domain socket.
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace libkestrio::platform {

struct PeerCredentials {
  std::optional<std::int32_t> pid;  // present only when greater than 0
  std::optional<std::uint32_t> uid;
};

// From SO_PEERCRED; both absent when the socket option cannot be read.
PeerCredentials peer_credentials(int socket_fd);

// The owner of a file (stat, following links); none when it cannot be examined.
std::optional<std::uint32_t> file_owner_uid(const char* path);

}  // namespace libkestrio::platform
