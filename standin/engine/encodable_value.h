#pragma once
// Values carried by the standard message codec.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Pairs in wire order, so a decoded map encodes back to the same bytes.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;
using Bytes = std::vector<uint8_t>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                                      std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                                      EncodableMap>;

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  EncodableValue() = default;
  // Without this a string literal would become a bool.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  // An integer as 32 bits when it fits, else 64.
  static EncodableValue integer(int64_t value);

  bool isNull() const { return std::get_if<std::monostate>(this) != nullptr; }
  bool isInt() const { return (std::get_if<int32_t>(this) != nullptr) || (std::get_if<int64_t>(this) != nullptr); }
  std::optional<int64_t> asInt() const;
  // An integer or a floating-point value as a double.
  std::optional<double> asNumber() const;
  const std::string* asString() const { return std::get_if<std::string>(this); }
  const bool* asBool() const { return std::get_if<bool>(this); }
  const EncodableMap* asMap() const { return std::get_if<EncodableMap>(this); }
  const EncodableList* asList() const { return std::get_if<EncodableList>(this); }

  // The value under a text key of a map value; null when absent or not a map.
  const EncodableValue* find(std::string_view key) const;
};

bool operator==(const EncodableValue& a, const EncodableValue& b);

// Builds a map value from text keys.
EncodableValue makeMap(std::initializer_list<std::pair<std::string, EncodableValue>> entries);

}  // namespace engine
