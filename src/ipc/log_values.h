#pragma once
// How optional values and failure places are written in log records.
#include <optional>
#include <source_location>
#include <string>

#include "log/source_path.h"

namespace libkestrio::ipc {

// "Some(501)" or "None".
template <typename T>
std::string optional_text(const std::optional<T>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

// "<module>:<file>:<line>:<column>" of the caller, the file as its path within the source tree.
inline std::string call_place(const char* module,
                              std::source_location place = std::source_location::current()) {
  return std::string(module) + ":" +
         std::string(tov_common::log::path_in_source_tree(place.file_name())) + ":" +
         std::to_string(place.line()) + ":" + std::to_string(place.column());
}

}  // namespace libkestrio::ipc
