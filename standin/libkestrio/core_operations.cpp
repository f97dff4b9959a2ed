/*
 * Finds entries of the operation table, by id as an index and by name through a map built on first
 * use; an id outside the table makes at() throw std::out_of_range.
 */
#include "libkestrio/core_operations.h"

#include <unordered_map>

namespace kestrio::standin {

const CoreOperation& coreOperation(Op id) { return coreOperations().at(static_cast<size_t>(id)); }

std::optional<Op> operationNamed(const std::string& name) {
  static const std::unordered_map<std::string, Op> byName = [] {
    std::unordered_map<std::string, Op> names;
    for (const CoreOperation& operation : coreOperations()) names.emplace(operation.name, operation.id);
    return names;
  }();
  auto it = byName.find(name);
  if (it == byName.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestrio::standin
