#pragma once
// The tag-and-content envelope of Data and of every nested enumeration:
// {"t": name, "c": content} with the keys in either order, or [name, content].
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ipc/read_source.h"
#include "ipc/read_values.h"

namespace libkestrio::ipc {

struct EnumerationNames {
  std::span<const std::string_view> names;
  std::string_view expected;  // "adjacently tagged enum FS", ...
  bool top_level = false;     // Data's own tag: a tag of a wrong kind is malformed JSON
};

template <class S>
bool lookup_variant(S& s, const EnumerationNames& e, std::string_view name, std::size_t& index) {
  for (index = 0; index < e.names.size(); ++index) {
    if (e.names[index] == name) return true;
  }
  std::string description = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < e.names.size(); ++i) {
    description += (i == 0 ? "`" : ", `") + std::string(e.names[i]) + "`";
  }
  return s.fail(ReadFailureKind::UnknownVariant, std::move(description));
}

// The value of a one-entry object naming a variant without content: null, or on the kept
// path also an empty object.
template <class S>
bool read_no_content_marker(S& s) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::Null) return s.read_null();
  if constexpr (S::kKept) {
    if (kind == JsonKind::Object) {
      typename S::Iter it;
      bool has = false;
      std::string_view key;
      if (!s.begin_object(it) || !s.next_key(it, has, key)) return false;
      return !has || fail_invalid_type(s, JsonKind::Object, "unit variant");
    }
  }
  return fail_invalid_type(s, kind, "unit variant");
}

// The value under "t": the name as a string, or {name: null}.
template <class S>
bool read_object_tag(S& s, const EnumerationNames& e, std::size_t& index) {
  const auto wrong_kind = e.top_level ? ReadFailureKind::Syntax : ReadFailureKind::InvalidType;
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::String) {
    std::string_view name;
    return s.read_text_view(name) && lookup_variant(s, e, name, index);
  }
  if (kind != JsonKind::Object) {
    return s.fail(wrong_kind, "invalid type: " + std::string(json_kind_name(kind)) +
                                  ", expected variant identifier");
  }
  typename S::Iter it;
  bool has = false;
  std::string_view name;
  if (!s.begin_object(it) || !s.next_key(it, has, name)) return false;
  if (!has) return s.fail(wrong_kind, "expected variant identifier, found an empty map");
  if (!lookup_variant(s, e, name, index) || !read_no_content_marker(s)) return false;
  if (!s.next_key(it, has, name)) return false;
  return !has || s.fail(ReadFailureKind::Syntax, "expected one entry naming the variant");
}

// The first element of the array form: the name, or on the kept path also the index.
template <class S>
bool read_array_tag(S& s, const EnumerationNames& e, std::size_t& index) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::String) {
    std::string_view name;
    return s.read_text_view(name) && lookup_variant(s, e, name, index);
  }
  if constexpr (S::kKept) {
    JsonNumber number;
    if (kind == JsonKind::Number && s.read_number(number) &&
        number.kind == JsonNumber::Kind::Unsigned) {
      if (number.unsigned_value < e.names.size()) {
        index = static_cast<std::size_t>(number.unsigned_value);
        return true;
      }
      return s.fail(ReadFailureKind::InvalidValue,
                    "invalid value: integer `" + std::to_string(number.unsigned_value) +
                        "`, expected variant index 0 <= i < " + std::to_string(e.names.size()));
    }
  }
  return fail_invalid_type(s, kind, "variant identifier");
}

// Reads one enumeration value. `content(source, index)` reads the variant's content from
// either source; `absent(index)` completes a variant given without "c", or returns false when
// the variant needs its content.
template <class S, class Content, class Absent>
bool read_envelope(S& s, const EnumerationNames& e, Content&& content, Absent&& absent) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  typename S::Iter it;
  bool has = false;
  std::size_t index = 0;
  if (kind == JsonKind::Array) {
    if (!s.begin_array(it) || !s.next_element(it, has)) return false;
    if (!has) return fail_invalid_length(s, 0, e.expected);
    if (!read_array_tag(s, e, index) || !s.next_element(it, has)) return false;
    if (!has) return fail_invalid_length(s, 1, e.expected);
    if (!content(s, index) || !s.next_element(it, has)) return false;
    return !has || s.fail(S::kExtraElement, "trailing element, expected " + std::string(e.expected));
  }
  if (kind != JsonKind::Object) return fail_invalid_type(s, kind, e.expected);
  if (!s.begin_object(it)) return false;
  bool tag_read = false;
  bool content_read = false;
  KeptContent kept;
  for (;;) {
    std::string_view key;
    if (!s.next_key(it, has, key)) return false;
    if (!has) break;
    if (key == "t") {
      if (tag_read) return s.fail(ReadFailureKind::DuplicateField, "duplicate field `t`");
      if (!read_object_tag(s, e, index)) return false;
      tag_read = true;
      if (kept.value != nullptr) {
        KeptSource kept_source(s.reader(), *kept.value);
        if (!content(kept_source, index)) return false;
        content_read = true;
      }
    } else if (key == "c") {
      if (content_read || kept.value != nullptr) {
        return s.fail(ReadFailureKind::DuplicateField, "duplicate field `c`");
      }
      if (tag_read) {
        if (!content(s, index)) return false;
        content_read = true;
      } else if (!s.keep_value(kept)) {
        return false;
      }
    } else if (!s.skip_value()) {
      return false;
    }
  }
  if (!tag_read) return s.fail(ReadFailureKind::MissingField, "missing field `t`");
  return content_read || absent(index) ||
         s.fail(ReadFailureKind::MissingField, "missing field `c`");
}

}  // namespace libkestrio::ipc
