/*
 * Reads client records from a JSON file, using the caller's blank record as the pattern for
 * permitted keys and value types.
 */
#include "libkestrio/cm_seed.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace kestrio::standin {

namespace {

// Numbers match whatever their storage: the parser stores 1 as unsigned, while a blank field may
// be signed. A 1 for a boolean field does not match.
bool sameKind(const nlohmann::ordered_json& a, const nlohmann::json& b) {
  return (a.is_number() && b.is_number()) || a.type() == b.type();
}

}  // namespace

std::vector<nlohmann::ordered_json> seededCmClients(const nlohmann::ordered_json& blank) {
  std::vector<nlohmann::ordered_json> clients;
  const char* path = std::getenv(kCmSeedVariable);
  if (!path || !*path) return clients;
  std::ifstream file(path);
  // With exceptions off, a missing or malformed file gives a discarded value, which fails the
  // array test below.
  const nlohmann::json seed = nlohmann::json::parse(file, nullptr, false);
  if (!seed.is_array()) {
    std::cerr << "stand-in core: " << kCmSeedVariable << " names no readable JSON array\n";
    return clients;
  }
  for (const nlohmann::json& item : seed) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_number_integer()) continue;
    nlohmann::ordered_json record = blank;
    for (const auto& [key, value] : item.items()) {
      if (record.contains(key) && sameKind(record[key], value)) record[key] = value;
    }
    clients.push_back(std::move(record));
  }
  return clients;
}

}  // namespace kestrio::standin
