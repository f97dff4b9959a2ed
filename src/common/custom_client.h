#pragma once
// The signed custom-client file: application name, option defaults, overrides and presets.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace libkestrio::common {

// Dash form of a table key ("_" becomes "-") to the key as the table writes it, per group.
struct OptionKeyLookups {
  std::unordered_map<std::string, std::string> display;
  std::unordered_map<std::string, std::string> local;
  std::unordered_map<std::string, std::string> settings;
  std::unordered_map<std::string, std::string> builtin;
};
OptionKeyLookups option_key_lookups();

// <directory of the executable>/../Resources/custom.txt; none without a parent directory.
std::optional<std::filesystem::path> custom_client_file_path(const std::filesystem::path& executable);

// Applies the file beside the running executable, verified with the given key (44 characters
// of base64). A missing file is silently skipped; other failures are logged.
void load_custom_client_config(std::string_view verification_key);
void load_custom_client_file(const std::filesystem::path& path, std::string_view verification_key);

// Decodes, verifies, parses and applies one file content; nothing is applied on a failure.
void apply_custom_client_config(std::string_view text, std::string_view verification_key);

// Writes the text members of one settings object into the default (or, with override_on, the
// override) maps of the display, local and settings groups and into the built-in map.
void apply_custom_settings(const nlohmann::json& value, const OptionKeyLookups& lookups,
                           bool override_on);

}  // namespace libkestrio::common
