#pragma once
// A content kept as a generic JSON value because it came before its tag.
#include <memory>
#include <string>
#include <vector>

#include "ipc/json_reader.h"

namespace libkestrio::ipc {

struct KeptEntry;

struct KeptValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  JsonNumber number;
  std::string text;                 // valid text
  std::vector<KeptValue> elements;  // an array, in order
  std::vector<KeptEntry> entries;   // an object, repeated keys kept
};

struct KeptEntry {
  std::string key;
  KeptValue value;
};

// Parses the next value whole; its arrays and objects take from the reader's nesting budget.
bool read_kept_value(JsonReader& reader, KeptValue& value);

}  // namespace libkestrio::ipc
