/*
 * Builds and reads the codec's variant values: the accessors test which alternative is held and
 * answer empty on a mismatch instead of throwing.
 */
#include "engine/encodable_value.h"

#include <climits>

namespace engine {

// 2147483647 is stored as int32_t, 2147483648 as int64_t.
EncodableValue EncodableValue::integer(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) return EncodableValue(static_cast<int32_t>(value));
  return EncodableValue(value);
}

std::optional<int64_t> EncodableValue::asInt() const {
  if (auto v = std::get_if<int32_t>(this)) return *v;
  if (auto v = std::get_if<int64_t>(this)) return *v;
  return std::nullopt;
}

std::optional<double> EncodableValue::asNumber() const {
  if (auto v = std::get_if<double>(this)) return *v;
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (auto v = asInt()) return static_cast<double>(*v);
  return std::nullopt;
}

const EncodableValue* EncodableValue::find(std::string_view key) const {
  auto map = asMap();
  if (!map) return nullptr;
  // A linear scan: keys that aren't text are skipped, and the first of duplicate keys wins.
  for (const auto& [k, v] : *map) {
    if (auto text = k.asString(); text && *text == key) return &v;
  }
  return nullptr;
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  // The casts select the variant's own comparison; without them this operator would call itself.
  // The held type counts too, so an int32_t 5 differs from an int64_t 5.
  return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
}

EncodableValue makeMap(std::initializer_list<std::pair<std::string, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map.emplace_back(EncodableValue(key), value);
  return EncodableValue(std::move(map));
}

}  // namespace engine
