/*
 * Builds a tree from the next JSON value by recursing into elements and entries. Results are
 * appended, so pass a fresh KeptValue; after a failure it holds only the part read so far.
 */
#include "ipc/json_reader_kept_value.h"

namespace libkestrio::ipc {

// Recursion is bounded by the nesting budget (127 levels).
bool read_kept_value(JsonReader& reader, KeptValue& value) {
  if (!reader.peek_kind(value.kind)) return false;
  switch (value.kind) {
    case JsonKind::Null: return reader.read_null();
    case JsonKind::Bool: return reader.read_bool(value.boolean);
    case JsonKind::Number: return reader.read_number(value.number);
    case JsonKind::String: {
      std::string_view text;
      if (!reader.read_string(StringMode::Text, text)) return false;
      // Copied because the view may point into the reader's shared buffer.
      value.text.assign(text);
      return true;
    }
    case JsonKind::Array: {
      if (!reader.begin_array()) return false;
      bool first = true;
      for (;;) {
        bool has = false;
        if (!reader.next_element(first, has)) return false;
        if (!has) return true;
        // The new element's reference stays valid, since the nested call grows only that element's
        // own vectors.
        if (!read_kept_value(reader, value.elements.emplace_back())) return false;
      }
    }
    case JsonKind::Object: {
      if (!reader.begin_object()) return false;
      bool first = true;
      for (;;) {
        bool has = false;
        std::string_view key;
        if (!reader.next_key(first, has, key)) return false;
        if (!has) return true;
        auto& entry = value.entries.emplace_back();
        // The key must be copied before the value is read, as a string in it can overwrite the
        // view.
        entry.key.assign(key);
        if (!read_kept_value(reader, entry.value)) return false;
      }
    }
  }
  return false;
}

}  // namespace libkestrio::ipc
