#pragma once
// The argument records that the UI fills: their allocators (exported) and the readers with which
// an operation takes them over, decodes them and frees them.
#include <nlohmann/json.hpp>

#include "libkestrio/kestrio_abi.h"

namespace kestrio::standin {

nlohmann::json takeText(wire_uint_8_list* record);
nlohmann::json takeOptText(wire_uint_8_list* record);  // null when absent
nlohmann::json takeUuid(wire_uint_8_list* record);     // the UUID text
nlohmann::json takeTextList(wire_StringList* record);
nlohmann::json takeInt32List(wire_int_32_list* record);
nlohmann::json takeBytes(wire_uint_8_list* record);  // {"bytes": [...]}

template <typename T>
nlohmann::json takeValue(T value) {
  return value;
}

// The UUID text of 16 bytes: lower-case hex in groups of 8-4-4-4-12.
std::string uuidText(const uint8_t* bytes);

}  // namespace kestrio::standin
