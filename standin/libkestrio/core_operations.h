#pragma once
// The core's view of its operations, generated from the operation table.
#include <optional>
#include <string>
#include <vector>

#include "libkestrio/operation_ids.gen.h"

namespace kestrio::standin {

enum class CallKind { Async, Sync, Stream };

struct CoreOperation {
  Op id;
  const char* name;
  CallKind kind;
  const char* result;  // a result word of the table, e.g. "text", "opt_i32_list"
  const char* shape;   // "list" or "object" for a JSON text result, else "-"
  std::vector<const char*> argNames;
};

// Indexed by Op.
const std::vector<CoreOperation>& coreOperations();
const CoreOperation& coreOperation(Op id);
// The operation of a table name, or none.
std::optional<Op> operationNamed(const std::string& name);

}  // namespace kestrio::standin
