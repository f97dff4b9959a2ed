/*
 * Looks up the owner uid of the held path on each call, caching nothing here.
 */
#include "ipc/console_owner.h"

#include "platform/macos/peer_credentials.h"

namespace libkestrio::ipc {

std::optional<std::uint32_t> ConsoleOwner::uid() const {
  return platform::file_owner_uid(path_.c_str());
}

}  // namespace libkestrio::ipc
