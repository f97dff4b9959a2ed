/*
 * Moves call arguments from C records on the heap into JSON values. The UI gets a record from a
 * new_..._0 allocator, fills it and passes it to an operation; the matching take function copies
 * the contents out and deletes the record, so each record can be taken only once.
 */
#include "libkestrio/argument_records.h"

#include <cstdio>

namespace kestrio::standin {

namespace {

// The forms of delete here mirror new_uint_8_list_0(): the array first, while the record still
// holds its pointer.
void freeBytes(wire_uint_8_list* record) {
  delete[] record->ptr;
  delete record;
}

std::string textOf(wire_uint_8_list* record) {
  return std::string(reinterpret_cast<const char*>(record->ptr), static_cast<size_t>(record->len));
}

}  // namespace

// Reads exactly 16 bytes. A dash goes in before bytes 4, 6, 8 and 10, so 00 01 02 03 04 05 ...
// becomes "00010203-0405-...".
std::string uuidText(const uint8_t* bytes) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

nlohmann::json takeText(wire_uint_8_list* record) {
  if (!record) return nullptr;
  nlohmann::json text = textOf(record);
  freeBytes(record);
  return text;
}

nlohmann::json takeOptText(wire_uint_8_list* record) { return takeText(record); }

nlohmann::json takeUuid(wire_uint_8_list* record) {
  if (!record) return nullptr;
  // Any length but 16 is taken as text and passed on unchanged.
  nlohmann::json id = record->len == 16 ? nlohmann::json(uuidText(record->ptr)) : nlohmann::json(textOf(record));
  freeBytes(record);
  return id;
}

nlohmann::json takeTextList(wire_StringList* record) {
  nlohmann::json texts = nlohmann::json::array();
  // takeText() frees each entry and turns a null one into JSON null, which leaves just the array
  // and the record to delete.
  for (int32_t i = 0; i < record->len; ++i) texts.push_back(takeText(record->ptr[i]));
  delete[] record->ptr;
  delete record;
  return texts;
}

nlohmann::json takeInt32List(wire_int_32_list* record) {
  nlohmann::json values = nlohmann::json::array();
  for (int32_t i = 0; i < record->len; ++i) values.push_back(record->ptr[i]);
  delete[] record->ptr;
  delete record;
  return values;
}

nlohmann::json takeBytes(wire_uint_8_list* record) {
  nlohmann::json bytes = nlohmann::json::array();
  for (int32_t i = 0; i < record->len; ++i) bytes.push_back(record->ptr[i]);
  freeBytes(record);
  return {{"bytes", bytes}};
}

}  // namespace kestrio::standin

extern "C" wire_uint_8_list* new_uint_8_list_0(int32_t len) {
  return new wire_uint_8_list{new uint8_t[static_cast<size_t>(len)](), len};
}

extern "C" wire_StringList* new_StringList_0(int32_t len) {
  return new wire_StringList{new wire_uint_8_list*[static_cast<size_t>(len)](), len};
}

extern "C" wire_int_32_list* new_int_32_list_0(int32_t len) {
  return new wire_int_32_list{new int32_t[static_cast<size_t>(len)](), len};
}
