#pragma once
// One descriptor kept in reserve for a full descriptor table: spent to accept each waiting
// client and close it at once, so the listen queue never fills with clients nobody serves.
#include <cstddef>
#include <optional>

#include "lib/unique_fd.h"

namespace libkestrio::ipc {

class DescriptorReserve {
 public:
  DescriptorReserve();

  // Accepts and closes every client waiting on the non-blocking listening socket; how many,
  // or none when the reserve could not be spent (not held, or the accept still failed).
  std::optional<std::size_t> refuse_waiting(int listen_fd);

 private:
  tov_common::lib::UniqueFd fd_;
};

}  // namespace libkestrio::ipc
