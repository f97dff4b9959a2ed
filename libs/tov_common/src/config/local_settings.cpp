/*
 * Reads and writes the per-user settings record as TOML and holds the process's shared copy. The
 * reader goes through the keys it finds, so missing ones keep their defaults, and a badly typed
 * value costs its own field rather than the record. Loading and writing do not touch the shared
 * lock; whoever passes the shared value must hold it.
 */
#include "config/local_settings.h"

#include <limits>
#include <utility>

#include "config/record_file.h"
#include "config/toml_fields.h"
#include "config/toml_writer.h"

namespace tov_common::config {
namespace {

constexpr const char* kLocalSuffix = "_local";

// The four numbers are taken together or not at all: a wrong type, a wrong count or one bad
// element gives four zeros. For example, [10, 20, 800, 3000000000] becomes {0, 0, 0, 0}, because
// the last number exceeds 2147483647.
std::array<std::int32_t, 4> size_or_zero(const toml::node& node) {
  std::array<std::int32_t, 4> size{};
  const auto* array = node.as_array();
  if (array == nullptr || array->size() != size.size()) return {};
  for (std::size_t i = 0; i < size.size(); ++i) {
    const auto* number = (*array)[i].as_integer();
    // TOML integers have 64 bits, so the range is tested before the cast, which would otherwise
    // change the number silently.
    if (number == nullptr || number->get() < std::numeric_limits<std::int32_t>::min() ||
        number->get() > std::numeric_limits<std::int32_t>::max()) {
      return {};
    }
    size[i] = static_cast<std::int32_t>(number->get());
  }
  return size;
}

}  // namespace

std::optional<LocalSettings> local_settings_from_toml(const toml::table& table) {
  LocalSettings settings;
  for (const auto& [key, value] : table) {
    const std::string_view name = key.str();
    if (name == "remote_id") {
      settings.remote_id = text_or_empty(value);
    } else if (name == "kb_layout_type") {
      settings.kb_layout_type = text_or_empty(value);
    } else if (name == "size") {
      settings.size = size_or_zero(value);
    } else if (name == "fav") {
      settings.fav = texts_or_empty(value);
    } else if (name == "options") {
      settings.options = options_or_empty(value);
    } else if (name == "ui_options") {
      settings.ui_options = options_or_empty(value);
    }
  }
  return settings;
}

std::string local_settings_to_toml(const LocalSettings& settings) {
  TomlWriter writer;
  writer.text("remote_id", settings.remote_id);
  writer.text("kb_layout_type", settings.kb_layout_type);
  writer.integers("size", {settings.size.begin(), settings.size.end()});
  writer.texts("fav", settings.fav);
  // The two tables go last, since a plain key written after a table header would be read back as
  // part of that table.
  writer.text_table("options", settings.options);
  writer.text_table("ui_options", settings.ui_options);
  return writer.str();
}

LocalSettings load_local_settings() {
  return load_record_file<LocalSettings>(kLocalSuffix, local_settings_from_toml);
}

void write_local_settings(const LocalSettings& settings) {
  store_record_file<LocalSettings>(kLocalSuffix, settings, local_settings_to_toml);
}

SharedLocalSettings& shared_local_settings() {
  // The initializer runs once even when several threads arrive first together, and the object is
  // never destroyed, so code running at exit can still use it.
  static SharedLocalSettings* shared = [] {
    auto* instance = new SharedLocalSettings;
    instance->value = load_local_settings();
    return instance;
  }();
  return *shared;
}

}  // namespace tov_common::config
