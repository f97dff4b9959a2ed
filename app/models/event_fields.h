#pragma once
// Reading the entries of a session event.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace models::event_fields {

// The text entry; throws when it is absent or no text.
inline std::string requiredText(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end()) throw std::invalid_argument(std::string("missing entry \"") + key + "\"");
  if (!it->is_string()) throw std::invalid_argument(std::string("entry \"") + key + "\" is no text");
  return it->get<std::string>();
}

// The text entry, empty when absent; throws when it is there and no text.
inline std::string textOrEmpty(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::invalid_argument(std::string("entry \"") + key + "\" is no text");
  return it->get<std::string>();
}

// The whole text as a decimal integer; throws otherwise.
inline int parseInt(const std::string& text) {
  size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument("not an integer: " + text);
  return value;
}

}  // namespace models::event_fields
