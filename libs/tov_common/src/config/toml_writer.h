#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tov_common::config {

// Builds pretty TOML text with the keys in the order they are added.
class TomlWriter {
 public:
  void text(std::string_view key, std::string_view value);
  void integer(std::string_view key, std::int64_t value);
  void boolean(std::string_view key, bool value);
  void integers(std::string_view key, const std::vector<std::int64_t>& values);
  void texts(std::string_view key, const std::vector<std::string>& values);
  void byte_arrays(std::string_view key, const std::vector<std::vector<std::uint8_t>>& arrays);
  // Starts a [table]; the keys added next belong to it.
  void table(std::string_view name);
  // A [table] of texts, sorted by key so that an unchanged map is written byte for byte the same.
  void text_table(std::string_view name, const std::unordered_map<std::string, std::string>& entries);

  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// A key as TOML writes it: bare when it can be, else a quoted string.
std::string toml_key(std::string_view key);
// A TOML basic string with its escapes.
std::string toml_string(std::string_view value);

}  // namespace tov_common::config
