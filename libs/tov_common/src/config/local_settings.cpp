#include "config/local_settings.h"

#include <limits>
#include <utility>

#include "config/record_file.h"
#include "config/toml_writer.h"

namespace tov_common::config {
namespace {

constexpr const char* kLocalSuffix = "_local";

std::string text_or_empty(const toml::node& node) {
  const auto* text = node.as_string();
  return text ? text->get() : std::string{};
}

std::array<std::int32_t, 4> size_or_zero(const toml::node& node) {
  std::array<std::int32_t, 4> size{};
  const auto* array = node.as_array();
  if (array == nullptr || array->size() != size.size()) return {};
  for (std::size_t i = 0; i < size.size(); ++i) {
    const auto* number = (*array)[i].as_integer();
    if (number == nullptr || number->get() < std::numeric_limits<std::int32_t>::min() ||
        number->get() > std::numeric_limits<std::int32_t>::max()) {
      return {};
    }
    size[i] = static_cast<std::int32_t>(number->get());
  }
  return size;
}

std::vector<std::string> texts_or_empty(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return {};
  std::vector<std::string> texts;
  for (const auto& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr) return {};
    texts.push_back(text->get());
  }
  return texts;
}

OptionMap options_or_empty(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) return {};
  OptionMap options;
  for (const auto& [key, value] : *table) {
    const auto* text = value.as_string();
    if (text == nullptr) return {};
    options.emplace(std::string(key.str()), text->get());
  }
  return options;
}

void write_options(std::string& out, std::string_view name, const OptionMap& options) {
  out += "\n[" + toml_key(name) + "]\n";
  for (const auto& [key, value] : options) out += toml_key(key) + " = " + toml_string(value) + "\n";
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
  std::string out;
  out += "remote_id = " + toml_string(settings.remote_id) + "\n";
  out += "kb_layout_type = " + toml_string(settings.kb_layout_type) + "\n";
  out += "size = [";
  for (std::size_t i = 0; i < settings.size.size(); ++i) {
    out += (i == 0 ? "" : ", ") + std::to_string(settings.size[i]);
  }
  out += "]\nfav = [";
  for (std::size_t i = 0; i < settings.fav.size(); ++i) {
    out += (i == 0 ? "" : ", ") + toml_string(settings.fav[i]);
  }
  out += "]\n";
  write_options(out, "options", settings.options);
  write_options(out, "ui_options", settings.ui_options);
  return out;
}

LocalSettings load_local_settings() {
  return load_record_file<LocalSettings>(kLocalSuffix, local_settings_from_toml);
}

void write_local_settings(const LocalSettings& settings) {
  store_record_file<LocalSettings>(kLocalSuffix, settings, local_settings_to_toml);
}

SharedLocalSettings& shared_local_settings() {
  static SharedLocalSettings* shared = [] {
    auto* instance = new SharedLocalSettings;
    instance->value = load_local_settings();
    return instance;
  }();
  return *shared;
}

}  // namespace tov_common::config
