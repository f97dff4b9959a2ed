#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <toml++/toml.h>

namespace tov_common::config {

// Failure texts of the file layer.
inline constexpr const char* kBadTomlData = "Bad TOML data";
inline constexpr const char* kFailedToCreateDirectory = "Failed to create directory";
inline constexpr const char* kFailedToLoadFile = "Failed to load configuration file";
inline constexpr const char* kFailedToSerialize = "Failed to serialize configuration data into TOML";
inline constexpr const char* kFailedToWriteFile = "Failed to write configuration file";
inline constexpr const char* kFailedToReadFile = "Failed to read configuration file";
inline constexpr const char* kFailedToOpenFile = "Failed to open configuration file";
inline constexpr const char* kFailedToSetPermissions = "Failed to set configuration file permissions";
// "Bad configuration directory: {}" with the path and " is a root or prefix".
std::string bad_configuration_directory(const std::filesystem::path& path);

namespace detail {
// The parsed file of a record; none when it is missing (silent) or failed (logged).
std::optional<toml::table> read_record_table(const std::string& suffix);
void log_load_failure(const std::string& suffix, const char* failure);
// Replaces the record file with the TOML text serialize gives; true when it did.
bool store_record_text(const std::string& suffix, const std::function<std::string()>& serialize);
}  // namespace detail

// A record's TOML reader: none when the table is not acceptable for the record.
template <typename Record>
using RecordReader = std::function<std::optional<Record>(const toml::table&)>;
// A record's TOML writer: the pretty TOML text of the record.
template <typename Record>
using RecordWriter = std::function<std::string(const Record&)>;

// The record read from <app><suffix>.toml, or its defaults (failures other than a missing
// file are logged).
template <typename Record>
Record load_record_file(const std::string& suffix, const RecordReader<Record>& read) {
  auto table = detail::read_record_table(suffix);
  if (!table) return Record{};
  if (auto record = read(*table)) return std::move(*record);
  detail::log_load_failure(suffix, kBadTomlData);
  return Record{};
}

// Replaces <app><suffix>.toml whole with the record (mode 0600); true when it did. Failures
// are logged (a cause that repeats once) and leave the old file.
template <typename Record>
bool store_record_file(const std::string& suffix, const Record& record,
                       const RecordWriter<Record>& write) {
  return detail::store_record_text(suffix, [&] { return write(record); });
}

}  // namespace tov_common::config
