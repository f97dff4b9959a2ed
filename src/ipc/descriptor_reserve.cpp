/*
 * Empties a listen queue by giving up the held descriptor, accepting one client into the freed
 * slot, closing it and taking the reserve back.
 */
#include "ipc/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

namespace libkestrio::ipc {
namespace {

tov_common::lib::UniqueFd open_reserve() {
  return tov_common::lib::UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace

DescriptorReserve::DescriptorReserve() : fd_(open_reserve()) {}

std::optional<std::size_t> DescriptorReserve::refuse_waiting(int listen_fd) {
  std::size_t refused = 0;
  while (fd_.valid()) {
    fd_.reset();
    const int client = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // Saved at once, because close and open_reserve below may overwrite errno.
    const int failure = errno;
    if (client >= 0) close(client);
    fd_ = open_reserve();
    if (client >= 0) {
      ++refused;
      continue;
    }
    if (failure == EAGAIN || failure == EWOULDBLOCK) return refused;
    // An interrupted call or an aborted connection is retried; other errors, such as EMFILE, end
    // the loop.
    if (failure != EINTR && failure != ECONNABORTED) break;
  }
  // Two refusals followed by a failure give 2, not none.
  return refused > 0 ? std::optional(refused) : std::nullopt;
}

}  // namespace libkestrio::ipc
