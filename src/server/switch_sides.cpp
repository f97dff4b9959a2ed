/*
 * Keeps two tables of switch-sides requests keyed by text, each with its own lock: one for
 * requests issued, one for requests expected back. Confirmation looks only at the expected table.
 */
#include "server/switch_sides.h"

#include <map>
#include <mutex>
#include <utility>

namespace libkestrio::server {
namespace {

constexpr auto kExpiry = std::chrono::seconds(10);

struct SwitchSidesTable {
  std::mutex lock;
  std::map<std::string, std::pair<SwitchSidesClock::time_point, Uuid>> entries;
};

SwitchSidesTable& issued_table() {
  static auto* table = new SwitchSidesTable;
  return *table;
}

SwitchSidesTable& expected_table() {
  static auto* table = new SwitchSidesTable;
  return *table;
}

// A repeated text overwrites both the UUID and the time, so its ten seconds start anew from the
// given time.
void insert(SwitchSidesTable& table, const std::string& text, const Uuid& uuid,
            SwitchSidesClock::time_point issued) {
  std::lock_guard guard(table.lock);
  table.entries.insert_or_assign(text, std::pair{issued, uuid});
}

}  // namespace

void insert_switch_sides_request(const std::string& text, const Uuid& uuid) {
  insert(issued_table(), text, uuid, SwitchSidesClock::now());
}

void expect_switch_sides(const std::string& text, const Uuid& uuid,
                         SwitchSidesClock::time_point issued) {
  insert(expected_table(), text, uuid, issued);
}

bool check_switch_sides_uuid(const std::string& text, const Uuid& uuid) {
  SwitchSidesTable& table = expected_table();
  std::lock_guard guard(table.lock);
  if (table.entries.empty()) return false;
  const auto now = SwitchSidesClock::now();
  // Purging before the lookup keeps a stale entry from matching: at 9.9 s it still counts, at
  // exactly 10 s it is gone.
  std::erase_if(table.entries, [now](const auto& entry) { return now - entry.second.first >= kExpiry; });
  const auto found = table.entries.find(text);
  // A wrong UUID leaves the entry in place, so the right one can still confirm it.
  if (found == table.entries.end() || found->second.second != uuid) return false;
  table.entries.erase(found);
  return true;
}

}  // namespace libkestrio::server
