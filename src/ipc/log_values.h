#pragma once
// How optional values and failure places are written in log records.
#include <optional>
#include <source_location>
#include <string>

namespace libkestrio::ipc {

// "Some(501)" or "None".
template <typename T>
std::string optional_text(const std::optional<T>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

// "<module>:<file>:<line>:<column>" of the caller.
inline std::string call_place(const char* module,
                              std::source_location place = std::source_location::current()) {
  return std::string(module) + ":" + place.file_name() + ":" + std::to_string(place.line()) +
         ":" + std::to_string(place.column());
}

}  // namespace libkestrio::ipc
