/*
 * Reads single TOML nodes into record fields without failing: a node of another type yields an
 * empty or zero value. Collections are taken whole or not at all, so one bad element discards the
 * entries gathered before it.
 */
#include "config/toml_fields.h"

#include <limits>

namespace tov_common::config {

std::string text_or_empty(const toml::node& node) {
  const auto* text = node.as_string();
  return text != nullptr ? text->get() : std::string{};
}

std::int32_t int32_or_zero(const toml::node& node) {
  const auto* number = node.as_integer();
  // Compared as 64-bit before the cast, so 2147483648 gives 0 instead of wrapping to a negative
  // number.
  if (number == nullptr || number->get() < std::numeric_limits<std::int32_t>::min() ||
      number->get() > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(number->get());
}

std::vector<std::string> texts_or_empty(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return {};
  std::vector<std::string> texts;
  for (const auto& element : *array) {
    const auto* text = element.as_string();
    // ["a", 1] gives an empty list, not one holding "a".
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

}  // namespace tov_common::config
