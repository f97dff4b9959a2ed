/*
 * Keeps one count per uid, and release erases an entry that reaches zero, so users without slots
 * take no room.
 */
#include "ipc/user_connections.h"

namespace libkestrio::ipc {

bool UserConnections::take(std::uint32_t uid) {
  std::size_t& held = held_[uid];
  if (held >= kPerUser) return false;
  ++held;
  return true;
}

void UserConnections::release(std::uint32_t uid) {
  const auto found = held_.find(uid);
  if (found == held_.end()) return;
  if (--found->second == 0) held_.erase(found);
}

}  // namespace libkestrio::ipc
