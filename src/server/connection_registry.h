#pragma once
// What the connection code records about current connections, as far as the handler asks.
#include <cstdint>
#include <optional>
#include <vector>

namespace libkestrio::server {

inline constexpr std::int32_t kVideoConnection = 0;

struct ConnectionRecord {
  std::int32_t id = 0;
  std::int32_t kind = kVideoConnection;
};

// Remote-modify state of a control permission: 1 no, 2 yes, anything else unset.
struct ControlPermissionRecord {
  std::int32_t id = 0;
  std::uint8_t remote_modify = 0;
};

void set_connections(std::vector<ConnectionRecord> connections);
void set_control_permissions(std::vector<ControlPermissionRecord> permissions);

// The number of video connections.
std::uint64_t count_video_connections();

// False when any record says no, else true when any says yes, else none.
std::optional<bool> control_permissions_remote_modify();

// The account-server synchronisation switch.
void set_account_sync_flag(bool on);
bool account_sync_flag();

}  // namespace libkestrio::server
