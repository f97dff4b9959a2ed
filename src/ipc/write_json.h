#pragma once
// Compact JSON writing for IPC messages: no whitespace, texts escaped as the readers expect.
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/config2.h"
#include "ipc/data.h"
#include "ipc/write_float.h"

namespace libkestrio::ipc {

// One open JSON object; entries get their "," and key from it.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  // Writes "," unless this is the first entry, then the quoted key and ":"; the value follows.
  std::string& entry(std::string_view key);
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool has_entries_ = false;
};

void end_json_object(JsonObjectWriter& object);

// One open JSON array; elements get their "," from it.
class JsonArrayWriter {
 public:
  explicit JsonArrayWriter(std::string& out) : out_(out) { out_ += '['; }
  // Writes "," unless this is the first element; the element follows.
  std::string& element();
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool has_elements_ = false;
};

void end_json_array(JsonArrayWriter& array);

void write_text(std::string& out, std::string_view text);
void write_bool(std::string& out, bool value);
void write_bytes(std::string& out, std::span<const std::uint8_t> bytes);
void write_key_pair(std::string& out, const std::pair<Bytes, Bytes>& key_pair);
void write_text_pair(std::string& out, const std::pair<std::string, std::string>& pair);
void write_text_map(std::string& out, const TextMap& map);
// {"proxy":..,"username":..,"password":..} or null.
void write_socks5_server(std::string& out, const std::optional<Socks5Server>& server);
// {"Ok":[bytes]} or {"Err":"text"}.
void write_result(std::string& out, const ByteResult& result);

template <typename Integer>
  requires std::is_integral_v<Integer> && (!std::is_same_v<Integer, bool>)
void write_integer(std::string& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The value, or null when there is none.
template <typename T, typename WriteValue>
void write_optional(std::string& out, const std::optional<T>& value, WriteValue write_value) {
  if (value) {
    write_value(out, *value);
  } else {
    out += "null";
  }
}

template <typename Range, typename WriteElement>
void write_list(std::string& out, const Range& elements, WriteElement write_element) {
  JsonArrayWriter array(out);
  for (const auto& element : elements) write_element(array.element(), element);
  end_json_array(array);
}

// Entries in the map's own order.
template <typename Map, typename WriteValue>
void write_map(std::string& out, const Map& map, WriteValue write_value) {
  JsonObjectWriter object(out);
  for (const auto& [key, value] : map) write_value(object.entry(key), value);
  end_json_object(object);
}

inline void write_int32_entry(JsonObjectWriter& object, std::string_view key, std::int32_t value) {
  write_integer(object.entry(key), value);
}
inline void write_uint32_entry(JsonObjectWriter& object, std::string_view key, std::uint32_t value) {
  write_integer(object.entry(key), value);
}
inline void write_uint64_entry(JsonObjectWriter& object, std::string_view key, std::uint64_t value) {
  write_integer(object.entry(key), value);
}
inline void write_bool_entry(JsonObjectWriter& object, std::string_view key, bool value) {
  write_bool(object.entry(key), value);
}
inline void write_text_entry(JsonObjectWriter& object, std::string_view key, std::string_view value) {
  write_text(object.entry(key), value);
}
inline void write_float_entry(JsonObjectWriter& object, std::string_view key, float value) {
  write_float(object.entry(key), value);
}
inline void write_bytes_entry(JsonObjectWriter& object, std::string_view key,
                              std::span<const std::uint8_t> bytes) {
  write_bytes(object.entry(key), bytes);
}
inline void write_result_entry(JsonObjectWriter& object, std::string_view key, const ByteResult& result) {
  write_result(object.entry(key), result);
}

// Visitor of a variant's alternatives, one lambda each.
template <typename... Writers>
struct Overloaded : Writers... {
  using Writers::operator()...;
};
template <typename... Writers>
Overloaded(Writers...) -> Overloaded<Writers...>;

// A nested enumeration value: {"t":name} with the "c" entry still to come from the caller.
class TaggedValueWriter {
 public:
  TaggedValueWriter(std::string& out, std::string_view name) : object_(out) {
    write_text_entry(object_, "t", name);
  }
  ~TaggedValueWriter() { end_json_object(object_); }
  TaggedValueWriter(const TaggedValueWriter&) = delete;
  TaggedValueWriter& operator=(const TaggedValueWriter&) = delete;
  std::string& content() { return object_.entry("c"); }
  JsonObjectWriter& object() { return object_; }

 private:
  JsonObjectWriter object_;
};

// A unit variant of a nested enumeration: {"t":name}.
inline void write_unit_value(std::string& out, std::string_view name) {
  TaggedValueWriter tagged(out, name);
}

}  // namespace libkestrio::ipc
