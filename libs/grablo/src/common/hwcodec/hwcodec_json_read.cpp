/*
 * Reads a configuration in two stages: the text becomes a tree of JSON nodes, then the tree is
 * matched against the record and its entries. Object members and array elements both end up as a
 * field number, so one fill function per level serves both forms. Fields collect in optionals,
 * which show what is repeated or missing. The first error stops the reading and travels up
 * unchanged as the result.
 */
#include <cstddef>
#include <limits>
#include <optional>

#include "common/hwcodec/hwcodec_json.h"
#include "common/hwcodec/json_tree.h"

namespace grablo::common::hwcodec {
namespace {

template <typename T>
using Read = tov_common::stream::Result<T, JsonReadError>;

// Lets a reader of any result type return an error through the implicit conversion to its Read.
JsonReadError fail(std::string message) { return {std::move(message)}; }

constexpr const char* kEntryExpectation = "struct CodecInfo with 4 elements";

std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// Only a node of the Unsigned kind passes; negative numbers, text and null are refused.
Read<std::uint64_t> read_unsigned64(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Unsigned) return fail("invalid type, expected u64");
  return node.unsigned_value;
}

// Negative and non-negative numbers arrive as different node kinds, so each needs only one limit
// checked: -2147483648 and 2147483647 are accepted, 2147483648 is refused.
Read<std::int32_t> read_signed32(const JsonNode& node) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (node.kind == JsonNode::Kind::Negative && node.negative >= kMin) {
    return static_cast<std::int32_t>(node.negative);
  }
  // Compared as 64-bit unsigned, before narrowing, so a large value cannot wrap into range.
  if (node.kind == JsonNode::Kind::Unsigned &&
      node.unsigned_value <= static_cast<std::uint64_t>(kMax)) {
    return static_cast<std::int32_t>(node.unsigned_value);
  }
  return fail("invalid value, expected i32");
}

Read<std::string> read_text(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::String) return fail("invalid type, expected a string");
  return node.text;
}

// A name as a string, or as an object whose only member is the name with the value null.
template <typename Enum>
Read<Enum> read_named(const JsonNode& node, std::optional<Enum> (*from_name)(std::string_view)) {
  // Points into the node rather than copying; null means that neither accepted form was found. For
  // example, "H264" and {"H264": null} both lead to the name H264.
  const std::string* name = nullptr;
  if (node.kind == JsonNode::Kind::String) {
    name = &node.text;
  } else if (node.kind == JsonNode::Kind::Object && node.members.size() == 1 &&
             node.members.front().second.kind == JsonNode::Kind::Null) {
    name = &node.members.front().first;
  }
  if (name == nullptr) return fail("invalid type, expected a variant name");
  if (auto value = from_name(*name)) return *value;
  return fail("unknown variant `" + *name + "`");
}

// The four entry fields, each filled at most once.
struct EntryFields {
  std::optional<std::string> name;
  std::optional<CodecFormat> format;
  std::optional<std::int32_t> priority;
  std::optional<HwDeviceType> hwdevice;
};

// Returns an error text, or nullopt when the field was filled. The value is read before the call,
// but the duplicate check comes first, so a repeated field with a bad value is reported as a
// duplicate.
template <typename T>
std::optional<std::string> fill_once(std::optional<T>& field, std::string_view field_name,
                                     Read<T> value) {
  if (field) return duplicate_field(field_name);
  if (!value) return std::move(value.error().message);
  field = std::move(*value);
  return std::nullopt;
}

// Fills field number `index` (0 name, 1 format, 2 priority, 3 hwdevice) from node.
std::optional<std::string> fill_entry_field(EntryFields& fields, std::size_t index,
                                            const JsonNode& node) {
  // The numbers follow kEntryFieldNames and the array form's element order. Callers pass 0 to 3,
  // so default stands for hwdevice.
  switch (index) {
    case 0:
      return fill_once(fields.name, "name", read_text(node));
    case 1:
      return fill_once(fields.format, "format", read_named(node, &codec_format_from_name));
    case 2:
      return fill_once(fields.priority, "priority", read_signed32(node));
    default:
      return fill_once(fields.hwdevice, "hwdevice", read_named(node, &hw_device_type_from_name));
  }
}

// Positions here are the field numbers given to fill_entry_field; changing the order in one place
// alone would store values in the wrong fields.
constexpr std::string_view kEntryFieldNames[] = {"name", "format", "priority", "hwdevice"};

// Checks in field order, so with several fields absent the earliest is named: an entry with only
// "format" reports "name".
std::optional<std::string_view> first_missing(const EntryFields& fields) {
  if (!fields.name) return kEntryFieldNames[0];
  if (!fields.format) return kEntryFieldNames[1];
  if (!fields.priority) return kEntryFieldNames[2];
  if (!fields.hwdevice) return kEntryFieldNames[3];
  return std::nullopt;
}

// The array form must have exactly four elements in field order, while the object form takes its
// members in any order and ignores unknown keys. All four fields are required in both.
Read<CodecInfo> read_entry(const JsonNode& node) {
  EntryFields fields;
  if (node.kind == JsonNode::Kind::Array) {
    if (node.items.size() != 4) return fail(invalid_length(node.items.size(), kEntryExpectation));
    for (std::size_t index = 0; index < 4; ++index) {
      if (auto error = fill_entry_field(fields, index, node.items[index])) return fail(*error);
    }
  } else if (node.kind == JsonNode::Kind::Object) {
    for (const auto& [key, value] : node.members) {
      for (std::size_t index = 0; index < 4; ++index) {
        if (key != kEntryFieldNames[index]) continue;
        if (auto error = fill_entry_field(fields, index, value)) return fail(*error);
      }
    }
    // Checked after all members are read, so a bad or repeated value is reported ahead of a
    // missing one. The array form needs no such check: its four elements fill the four fields.
    if (auto missing = first_missing(fields))
      return fail("missing field `" + std::string(*missing) + "`");
  } else {
    return fail("invalid type, expected struct CodecInfo");
  }
  // The optionals are all filled here, which makes dereferencing them valid. mc_name is left empty
  // because neither form carries it.
  return CodecInfo{std::move(*fields.name), std::nullopt, *fields.format, *fields.priority,
                   *fields.hwdevice};
}

// One bad entry fails the whole list; no partial list is returned. An empty array gives an empty
// list.
Read<std::vector<CodecInfo>> read_entries(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Array) return fail("invalid type, expected a sequence");
  std::vector<CodecInfo> entries;
  for (const JsonNode& item : node.items) {
    auto entry = read_entry(item);
    if (!entry) return std::move(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// The three record fields, each filled at most once.
struct RecordFields {
  std::optional<std::uint64_t> signature;
  std::optional<std::vector<CodecInfo>> ram_encode;
  std::optional<std::vector<CodecInfo>> ram_decode;
};

// Same scheme one level up: 0 is signature, 1 is ram_encode, and default is reached only with 2,
// ram_decode.
std::optional<std::string> fill_record_field(RecordFields& fields, std::size_t index,
                                             const JsonNode& node) {
  switch (index) {
    case 0:
      return fill_once(fields.signature, "signature", read_unsigned64(node));
    case 1:
      return fill_once(fields.ram_encode, "ram_encode", read_entries(node));
    default:
      return fill_once(fields.ram_decode, "ram_decode", read_entries(node));
  }
}

// Must keep the order of the numbers in fill_record_field.
constexpr std::string_view kRecordFieldNames[] = {"signature", "ram_encode", "ram_decode"};

}  // namespace

Read<HwCodecConfig> read_hwcodec_config(std::string_view text) {
  auto root = parse_json_tree(text);
  if (!root) return fail(std::move(root.error()));
  RecordFields fields;
  if (root->kind == JsonNode::Kind::Array) {
    // Shorter arrays are allowed and fill from the front: [7] gives signature 7 and two empty
    // lists, while four elements are refused.
    if (root->items.size() > 3)
      return fail(invalid_length(root->items.size(), "fewer elements in array"));
    for (std::size_t index = 0; index < root->items.size(); ++index) {
      if (auto error = fill_record_field(fields, index, root->items[index])) return fail(*error);
    }
  } else if (root->kind == JsonNode::Kind::Object) {
    for (const auto& [key, value] : root->members) {
      for (std::size_t index = 0; index < 3; ++index) {
        // A key that matches no name falls through all three comparisons and is ignored.
        if (key != kRecordFieldNames[index]) continue;
        if (auto error = fill_record_field(fields, index, value)) return fail(*error);
      }
    }
  } else {
    return fail("invalid type, expected struct HwCodecConfig");
  }
  // Unlike entry fields, record fields may be absent: {} and [] both give signature 0 and empty
  // lists. An explicit null is not absence; it reaches the field's reader and is refused.
  return HwCodecConfig{fields.signature.value_or(0),
                       std::move(fields.ram_encode).value_or(std::vector<CodecInfo>{}),
                       std::move(fields.ram_decode).value_or(std::vector<CodecInfo>{})};
}

}  // namespace grablo::common::hwcodec
