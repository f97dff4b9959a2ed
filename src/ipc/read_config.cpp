#include "ipc/read_config.h"

#include <array>

#include "ipc/read_values.h"

namespace libkestrio::ipc {
namespace {

constexpr std::array<std::string_view, 7> kConfigFields = {
    "id", "enc_id", "password", "salt", "key_pair", "key_confirmed", "keys_confirmed"};
constexpr std::array<std::string_view, 7> kConfig2Fields = {
    "rendezvous_server", "nat_type", "serial", "unlock_pin", "trusted_devices", "socks", "options"};
constexpr std::array<std::string_view, 3> kSocks5ServerFields = {"proxy", "username", "password"};

template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view key) {
  std::size_t index = 0;
  while (index < N && names[index] != key) ++index;
  return index;
}

enum class MapPolicy { Strict, Tolerant };

// A map of strings or of booleans. Strict: anything else fails. Tolerant: a wrong value (or a
// value that is no object) is consumed whole and leaves the map empty.
template <class S, class Map>
bool read_map(S& s, Map& out, MapPolicy policy) {
  using Value = typename Map::mapped_type;
  constexpr JsonKind value_kind =
      std::is_same_v<Value, bool> ? JsonKind::Bool : JsonKind::String;
  constexpr std::string_view expected = std::is_same_v<Value, bool> ? "a boolean" : "a string";
  out.clear();
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind != JsonKind::Object) {
    if (policy == MapPolicy::Strict) return fail_invalid_type(s, kind, "a map");
    return s.consume_value();
  }
  typename S::Iter it;
  if (!s.begin_object(it)) return false;
  bool wrong = false;
  for (;;) {
    bool has = false;
    std::string_view key;
    if (!s.next_key(it, has, key)) return false;
    if (!has) break;
    std::string name(key);
    if (!s.peek_kind(kind)) return false;
    if (kind != value_kind) {
      if (policy == MapPolicy::Strict) return fail_invalid_type(s, kind, expected);
      wrong = true;
      if (!s.consume_value()) return false;
      continue;
    }
    Value value{};
    if constexpr (std::is_same_v<Value, bool>) {
      if (!s.read_bool(value)) return false;
    } else if (!s.read_text(value)) {
      return false;
    }
    out.insert_or_assign(std::move(name), std::move(value));
  }
  if (wrong) out.clear();
  return true;
}

template <class S>
bool tolerant_text(S& s, std::string& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  out.clear();
  return kind == JsonKind::String ? s.read_text(out) : s.consume_value();
}

template <class S>
bool tolerant_bool(S& s, bool& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  out = false;
  return kind == JsonKind::Bool ? s.read_bool(out) : s.consume_value();
}

template <class S>
bool tolerant_i32(S& s, std::int32_t& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  out = 0;
  if (kind != JsonKind::Number) return s.consume_value();
  JsonNumber number;
  if (!s.read_number(number)) return false;
  if (number.kind == JsonNumber::Kind::Unsigned && std::in_range<std::int32_t>(number.unsigned_value)) {
    out = static_cast<std::int32_t>(number.unsigned_value);
  } else if (number.kind == JsonNumber::Kind::Signed &&
             std::in_range<std::int32_t>(number.signed_value)) {
    out = static_cast<std::int32_t>(number.signed_value);
  }
  return true;
}

// One byte list; `wrong` is set when it is no array of integers 0 to 255.
template <class S>
bool tolerant_byte_list(S& s, Bytes& out, bool& wrong) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind != JsonKind::Array) {
    wrong = true;
    return s.consume_value();
  }
  typename S::Iter it;
  if (!s.begin_array(it)) return false;
  for (;;) {
    bool has = false;
    if (!s.next_element(it, has)) return false;
    if (!has) return true;
    if (!s.peek_kind(kind)) return false;
    JsonNumber number;
    if (kind != JsonKind::Number) {
      wrong = true;
      if (!s.consume_value()) return false;
    } else if (!s.read_number(number)) {
      return false;
    } else if (number.kind == JsonNumber::Kind::Unsigned && number.unsigned_value <= 255) {
      out.push_back(static_cast<std::uint8_t>(number.unsigned_value));
    } else {
      wrong = true;
    }
  }
}

// Exactly two byte lists, else both empty.
template <class S>
bool tolerant_key_pair(S& s, tov_common::config::KeyPair& out) {
  out = {};
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind != JsonKind::Array) return s.consume_value();
  typename S::Iter it;
  if (!s.begin_array(it)) return false;
  bool wrong = false;
  std::size_t count = 0;
  for (;; ++count) {
    bool has = false;
    if (!s.next_element(it, has)) return false;
    if (!has) break;
    if (count >= 2) {
      wrong = true;
      if (!s.consume_value()) return false;
    } else if (!tolerant_byte_list(s, count == 0 ? out.first : out.second, wrong)) {
      return false;
    }
  }
  if (wrong || count != 2) out = {};
  return true;
}

// The object form (keys in any order, each once, unknown keys skipped) or the array form (the
// fields in order, possibly fewer); fields not given keep their defaults.
template <class S, std::size_t N, class ReadField>
bool read_tolerant_record(S& s, const std::array<std::string_view, N>& names,
                          std::string_view expected, ReadField&& read_field) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  typename S::Iter it;
  bool has = false;
  if (kind == JsonKind::Array) {
    if (!s.begin_array(it)) return false;
    for (std::size_t index = 0;; ++index) {
      if (!s.next_element(it, has)) return false;
      if (!has) return true;
      if (index == N) {
        return s.fail(S::kExtraElement, "trailing element, expected " + std::string(expected));
      }
      if (!read_field(index)) return false;
    }
  }
  if (kind != JsonKind::Object) return fail_invalid_type(s, kind, expected);
  if (!s.begin_object(it)) return false;
  std::uint32_t seen = 0;
  for (;;) {
    std::string_view key;
    if (!s.next_key(it, has, key)) return false;
    if (!has) return true;
    const std::size_t index = index_of(names, key);
    if (index == N) {
      if (!s.skip_value()) return false;
      continue;
    }
    if (seen & (1u << index)) {
      return s.fail(ReadFailureKind::DuplicateField, "duplicate field `" + std::string(key) + "`");
    }
    seen |= 1u << index;
    if (!read_field(index)) return false;
  }
}

template <class S>
bool read_socks5_record(S& s, Socks5Server& out) {
  return read_tolerant_record(s, kSocks5ServerFields, "struct Socks5Server", [&](std::size_t i) {
    return tolerant_text(s, i == 0 ? out.proxy : i == 1 ? out.username : out.password);
  });
}

template <class S>
bool read_config(S& s, Config& out) {
  return read_tolerant_record(s, kConfigFields, "struct Config", [&](std::size_t i) {
    switch (i) {
      case 0: return tolerant_text(s, out.id);
      case 1: return tolerant_text(s, out.enc_id);
      case 2: return tolerant_text(s, out.password);
      case 3: return tolerant_text(s, out.salt);
      case 4: return tolerant_key_pair(s, out.key_pair);
      case 5: return tolerant_bool(s, out.key_confirmed);
      default: return read_map(s, out.keys_confirmed, MapPolicy::Tolerant);
    }
  });
}

template <class S>
bool read_config2(S& s, Config2& out) {
  return read_tolerant_record(s, kConfig2Fields, "struct Config2", [&](std::size_t i) {
    switch (i) {
      case 0: return tolerant_text(s, out.rendezvous_server);
      case 1: return tolerant_i32(s, out.nat_type);
      case 2: return tolerant_i32(s, out.serial);
      case 3: return tolerant_text(s, out.unlock_pin);
      case 4: return tolerant_text(s, out.trusted_devices);
      case 5: return read_socks5_server(s, out.socks);
      default: return read_map(s, out.options, MapPolicy::Tolerant);
    }
  });
}

}  // namespace

std::size_t config_field_index(std::string_view key) { return index_of(kConfigFields, key); }
std::size_t config2_field_index(std::string_view key) { return index_of(kConfig2Fields, key); }
std::size_t socks5_server_field_index(std::string_view key) {
  return index_of(kSocks5ServerFields, key);
}

template <class S>
bool read_socks5_server(S& s, std::optional<Socks5Server>& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::Null) {
    out.reset();
    return s.read_null();
  }
  if (kind != JsonKind::Object && kind != JsonKind::Array) {
    return fail_invalid_type(s, kind, "struct Socks5Server");
  }
  return read_socks5_record(s, out.emplace());
}

template <class S>
bool read_config_pair(S& s, std::optional<std::pair<Config, Config2>>& out) {
  out.reset();
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::Null) return s.read_null();
  // Both records are read before the pair is handed out; a failure leaves none.
  std::pair<Config, Config2> records;
  if (!read_tuple(
          s, "a tuple of size 2", [&] { return read_config(s, records.first); },
          [&] { return read_config2(s, records.second); })) {
    return false;
  }
  out = std::move(records);
  return true;
}

template <class S>
bool read_options_map(S& s, TextMap& out) {
  return read_map(s, out, MapPolicy::Strict);
}

bool read_text_flag_map(JsonReader& reader, std::map<std::string, bool>& out) {
  TextSource source(reader);
  return read_map(source, out, MapPolicy::Strict);
}

bool read_text_map(JsonReader& reader, TextMap& out) {
  TextSource source(reader);
  return read_map(source, out, MapPolicy::Strict);
}

template bool read_config_pair(TextSource&, std::optional<std::pair<Config, Config2>>&);
template bool read_config_pair(KeptSource&, std::optional<std::pair<Config, Config2>>&);
template bool read_socks5_server(TextSource&, std::optional<Socks5Server>&);
template bool read_socks5_server(KeptSource&, std::optional<Socks5Server>&);
template bool read_options_map(TextSource&, TextMap&);
template bool read_options_map(KeptSource&, TextMap&);

}  // namespace libkestrio::ipc
