#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/query_result.h"

namespace tov_common::lib {

using HardwareAddress = std::vector<std::uint8_t>;

// The platform queries behind device id generation.
struct HostIdentitySource {
  std::function<QueryResult<std::string>()> host_name;
  // Link-layer addresses of the network interfaces in the system's listing order.
  std::function<QueryResult<std::vector<HardwareAddress>>()> hardware_addresses;
};

// The system's own queries: gethostname and getifaddrs (AF_PACKET entries).
HostIdentitySource system_host_identity();

// The source used by query_host_name and query_hardware_addresses; the system's unless replaced.
void set_host_identity_source(HostIdentitySource source);
QueryResult<std::string> query_host_name();
QueryResult<std::vector<HardwareAddress>> query_hardware_addresses();

}  // namespace tov_common::lib
