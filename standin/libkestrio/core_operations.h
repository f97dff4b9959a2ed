#pragma once
// The core's view of its operations, generated from the operation table.
#include <string>
#include <vector>

namespace kestrio::standin {

enum class CallKind { Async, Sync, Stream };

struct CoreOperation {
  const char* name;
  CallKind kind;
  const char* result;  // a result word of the table, e.g. "text", "opt_i32_list"
  const char* shape;   // "list" or "object" for a JSON text result, else "-"
  std::vector<const char*> argNames;
};

const std::vector<CoreOperation>& coreOperations();

}  // namespace kestrio::standin
