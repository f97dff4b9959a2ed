/*
 * Reads the machine identifier from the first of two files that yields text, behind a source that
 * can be replaced at run time. A query copies the source under the lock and runs it unlocked, so
 * file access does not hold up a replacement.
 */
#include "lib/machine_id.h"

#include <fstream>
#include <mutex>
#include <utility>

namespace tov_common::lib {
namespace {

struct SourceSlot {
  std::mutex lock;
  MachineIdSource source = read_machine_id_file;
};

SourceSlot& source_slot() {
  static auto* slot = new SourceSlot;
  return *slot;
}

std::optional<std::string> read_id_text(const char* path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::string text;
  std::getline(file, text);
  // An empty first line counts as unreadable, so the caller goes on to the next path.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

QueryResult<std::string> read_machine_id_file() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (auto text = read_id_text(path)) return QueryResult<std::string>::success(std::move(*text));
  }
  return QueryResult<std::string>::failure("no machine-id file is readable");
}

void set_machine_id_source(MachineIdSource source) {
  auto& slot = source_slot();
  std::lock_guard guard(slot.lock);
  slot.source = std::move(source);
}

QueryResult<std::string> query_machine_id() {
  MachineIdSource source;
  {
    auto& slot = source_slot();
    std::lock_guard guard(slot.lock);
    source = slot.source;
  }
  return source();
}

}  // namespace tov_common::lib
