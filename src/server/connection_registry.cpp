/*
 * Holds three process-wide values, each paired with its own mutex: the connection list, the
 * control-permission list and a flag. Setters replace a whole value and readers work under the
 * same lock, so a reader sees one complete list and not a half-written one.
 */
#include "server/connection_registry.h"

#include <algorithm>
#include <mutex>

namespace libkestrio::server {
namespace {

template <typename T>
struct Locked {
  std::mutex lock;
  // Value-initialised, so the flag starts false and the lists start empty.
  T value{};
};

Locked<std::vector<ConnectionRecord>>& connections() {
  // Allocated once and not freed, so threads still running during process exit can use the mutex
  // and the list.
  static auto* list = new Locked<std::vector<ConnectionRecord>>;
  return *list;
}

Locked<std::vector<ControlPermissionRecord>>& control_permissions() {
  static auto* list = new Locked<std::vector<ControlPermissionRecord>>;
  return *list;
}

Locked<bool>& account_sync() {
  static auto* flag = new Locked<bool>;
  return *flag;
}

}  // namespace

void set_connections(std::vector<ConnectionRecord> list) {
  std::lock_guard guard(connections().lock);
  connections().value = std::move(list);
}

void set_control_permissions(std::vector<ControlPermissionRecord> list) {
  std::lock_guard guard(control_permissions().lock);
  control_permissions().value = std::move(list);
}

std::uint64_t count_video_connections() {
  std::lock_guard guard(connections().lock);
  return std::ranges::count_if(connections().value, [](const ConnectionRecord& record) {
    return record.kind == kVideoConnection;
  });
}

std::optional<bool> control_permissions_remote_modify() {
  std::lock_guard guard(control_permissions().lock);
  const auto& list = control_permissions().value;
  const auto has_state = [&list](std::uint8_t state) {
    return std::ranges::any_of(list, [state](const auto& record) {
      // Only the low two bits count: 5 (binary 101) masks to 1, while 0 and 3 match neither test.
      return (record.remote_modify & 0x3) == state;
    });
  };
  if (has_state(1)) return false;
  if (has_state(2)) return true;
  return std::nullopt;
}

void set_account_sync_flag(bool on) {
  std::lock_guard guard(account_sync().lock);
  account_sync().value = on;
}

bool account_sync_flag() {
  std::lock_guard guard(account_sync().lock);
  return account_sync().value;
}

}  // namespace libkestrio::server
