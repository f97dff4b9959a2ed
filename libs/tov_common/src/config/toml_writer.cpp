/*
 * Builds TOML text by appending to one string. Keys pass through toml_key and texts through
 * toml_string, which do the quoting. Order matters: keys added after a table header belong to that
 * table, so top-level keys must be added first.
 */
#include "config/toml_writer.h"

#include <algorithm>
#include <cstdio>

namespace tov_common::config {

std::string toml_key(std::string_view key) {
  // A dot is not a bare character: "a.b" is quoted, as TOML would otherwise read it as key b
  // inside a. An empty key is quoted as well.
  const bool bare = !key.empty() && key.find_first_not_of(
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789_-") == std::string_view::npos;
  return bare ? std::string(key) : toml_string(key);
}

std::string toml_string(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void TomlWriter::text(std::string_view key, std::string_view value) {
  out_ += toml_key(key) + " = " + toml_string(value) + "\n";
}

void TomlWriter::integer(std::string_view key, std::int64_t value) {
  out_ += toml_key(key) + " = " + std::to_string(value) + "\n";
}

void TomlWriter::boolean(std::string_view key, bool value) {
  out_ += toml_key(key) + (value ? " = true\n" : " = false\n");
}

void TomlWriter::integers(std::string_view key, const std::vector<std::int64_t>& values) {
  out_ += toml_key(key) + " = [";
  for (std::size_t i = 0; i < values.size(); ++i) out_ += (i == 0 ? "" : ", ") + std::to_string(values[i]);
  out_ += "]\n";
}

void TomlWriter::texts(std::string_view key, const std::vector<std::string>& values) {
  out_ += toml_key(key) + " = [";
  for (std::size_t i = 0; i < values.size(); ++i) out_ += (i == 0 ? "" : ", ") + toml_string(values[i]);
  out_ += "]\n";
}

void TomlWriter::byte_arrays(std::string_view key,
                             const std::vector<std::vector<std::uint8_t>>& arrays) {
  out_ += toml_key(key) + " = [";
  // {{1, 2}, {3}} gives two indented lines, [1, 2] and [3], each followed by a comma, with the
  // closing bracket on its own line; no arrays give [].
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    out_ += i == 0 ? "\n    [" : ",\n    [";
    for (std::size_t j = 0; j < arrays[i].size(); ++j) {
      if (j != 0) out_ += ", ";
      out_ += std::to_string(arrays[i][j]);
    }
    out_ += "]";
  }
  out_ += arrays.empty() ? "]\n" : ",\n]\n";
}

void TomlWriter::table(std::string_view name) { out_ += "\n[" + toml_key(name) + "]\n"; }

}  // namespace tov_common::config

namespace tov_common::config {

void TomlWriter::text_table(std::string_view name,
                            const std::unordered_map<std::string, std::string>& entries) {
  table(name);
  // Sorting pointers avoids copying the texts; they stay valid because the map is not changed
  // meanwhile.
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  for (const auto& entry : entries) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : sorted) text(entry->first, entry->second);
}

}  // namespace tov_common::config
