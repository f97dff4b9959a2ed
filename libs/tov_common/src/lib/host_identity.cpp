/*
 * Answers host-name and link-address queries through a replaceable pair of functions, initially
 * the system's. Each query copies the pair under the lock and calls the copy after releasing it,
 * so a slow query does not block others and a source may itself set a new one without deadlock. A
 * query already running finishes with the pair it copied.
 */
#include "lib/host_identity.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

namespace tov_common::lib {
namespace {

struct SourceSlot {
  std::mutex lock;
  HostIdentitySource source = system_host_identity();
};

SourceSlot& source_slot() {
  static auto* slot = new SourceSlot;
  return *slot;
}

HostIdentitySource current_source() {
  auto& slot = source_slot();
  std::lock_guard guard(slot.lock);
  return slot.source;
}

QueryResult<std::string> system_host_name() {
  // HOST_NAME_MAX leaves out the terminating NUL, hence the extra byte.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) {
    return QueryResult<std::string>::failure(std::strerror(errno));
  }
  return QueryResult<std::string>::success(name);
}

QueryResult<std::vector<HardwareAddress>> system_hardware_addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return QueryResult<std::vector<HardwareAddress>>::failure(std::strerror(errno));
  }
  std::vector<HardwareAddress> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs gives a null address for some interfaces, and one interface can appear once per
    // address family; only its link-layer entry is wanted.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // Copies the sll_halen bytes in use, as the entry dies with freeifaddrs.
    addresses.emplace_back(link->sll_addr, link->sll_addr + link->sll_halen);
  }
  freeifaddrs(list);
  return QueryResult<std::vector<HardwareAddress>>::success(std::move(addresses));
}

}  // namespace

HostIdentitySource system_host_identity() {
  return {system_host_name, system_hardware_addresses};
}

void set_host_identity_source(HostIdentitySource source) {
  auto& slot = source_slot();
  std::lock_guard guard(slot.lock);
  slot.source = std::move(source);
}

QueryResult<std::string> query_host_name() { return current_source().host_name(); }

QueryResult<std::vector<HardwareAddress>> query_hardware_addresses() {
  return current_source().hardware_addresses();
}

}  // namespace tov_common::lib
