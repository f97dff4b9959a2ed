/*
 * Supplies the building blocks from which content readers are put together: scalars, arrays,
 * fixed-length tuples, optionals and records with named fields. Each reader peeks at the kind of
 * the current value, fails with its own expected text if it is wrong, and otherwise takes the
 * value from the source. The result is a bool; the failure itself is recorded through the source,
 * so callers just pass false on. The destination's type picks the range and the reader, and a
 * destination may be partly written when a read fails.
 */
#pragma once
// Value readers shared by every content, written over either source (read_source.h).
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ipc/data.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

// Gives the result of s.fail, so a caller can record the failure and return false in one
// expression.
template <class S>
bool fail_invalid_type(S& s, JsonKind found, std::string_view expected) {
  return s.fail(ReadFailureKind::InvalidType, "invalid type: " + std::string(json_kind_name(found)) +
                                                  ", expected " + std::string(expected));
}

template <class S>
bool fail_invalid_length(S& s, std::size_t count, std::string_view expected) {
  return s.fail(ReadFailureKind::InvalidLength,
                "invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

// Peeks without taking the value, so the actual read must follow. Checking first lets the message
// carry the caller's wording instead of the source's own.
template <class S>
bool expect_kind(S& s, JsonKind wanted, std::string_view expected) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  return kind == wanted || fail_invalid_type(s, kind, expected);
}

// The type names used in failure messages; any integer type not listed falls through to "u64".
template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
  else return "u64";
}

// An integer kind takes both integer forms within its range and never a real.
template <class S, class Int>
bool number_to_integer(S& s, const JsonNumber& number, Int& out) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // std::in_range compares by value across signed and unsigned types, so nothing wraps before
      // the check: 300 for a u8 is refused, not stored as 44.
      if (std::in_range<Int>(number.unsigned_value)) {
        out = static_cast<Int>(number.unsigned_value);
        return true;
      }
      return s.fail(ReadFailureKind::InvalidValue,
                    "invalid value: integer `" + std::to_string(number.unsigned_value) +
                        "`, expected " + std::string(integer_name<Int>()));
    case JsonNumber::Kind::Signed:
      // A negative number fails here for the unsigned types: -1 is not in the range of a u32.
      if (std::in_range<Int>(number.signed_value)) {
        out = static_cast<Int>(number.signed_value);
        return true;
      }
      return s.fail(ReadFailureKind::InvalidValue,
                    "invalid value: integer `" + std::to_string(number.signed_value) +
                        "`, expected " + std::string(integer_name<Int>()));
    case JsonNumber::Kind::Real: break;
  }
  // A real is refused even when its value is whole, and as a wrong type, not as a wrong value.
  return s.fail(ReadFailureKind::InvalidType,
                "invalid type: floating point, expected " + std::string(integer_name<Int>()));
}

template <class S, class Int>
bool read_integer(S& s, Int& out) {
  JsonNumber number;
  // Int comes from the destination, so changing a field's type also changes the range it accepts
  // and the name in its messages.
  return expect_kind(s, JsonKind::Number, integer_name<Int>()) && s.read_number(number) &&
         number_to_integer(s, number, out);
}

// A real takes every number within single precision, rounded to the nearest float; a number
// that would round to infinity is refused, as the writer could only write it as null.
template <class S>
bool read_f32(S& s, float& out) {
  JsonNumber number;
  if (!expect_kind(s, JsonKind::Number, "f32") || !s.read_number(number)) return false;
  switch (number.kind) {
    // The 64-bit integers reach about 1.8e19, far below the largest float, so they need no range
    // check. They may still lose digits: 16777217 becomes 16777216.
    case JsonNumber::Kind::Unsigned: out = static_cast<float>(number.unsigned_value); break;
    case JsonNumber::Kind::Signed: out = static_cast<float>(number.signed_value); break;
    case JsonNumber::Kind::Real: {
      // Halfway between the largest float and 2^128: from here on rounding gives infinity.
      constexpr double kRoundsToInfinity = 0x1.ffffffp127;
      const double value = number.real_value;
      if (std::fabs(value) >= kRoundsToInfinity) {
        char text[32];
        // The shortest form of a double takes at most 24 characters, so the buffer suffices and
        // the error code is not looked at. No terminating zero is written, hence the pointer pair
        // below.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return s.fail(ReadFailureKind::InvalidValue, "invalid value: floating point `" +
                                                         std::string(text, end) + "`, expected f32");
      }
      constexpr float kLargest = std::numeric_limits<float>::max();
      // Just above the largest float a value still rounds down to it, but a cast from outside the
      // float range is undefined, so the result is set by hand. 3.4028235e38 lies in that gap and
      // gives the largest float.
      if (std::fabs(value) <= kLargest) {
        out = static_cast<float>(value);
      } else {
        out = value > 0 ? kLargest : -kLargest;
      }
      break;
    }
  }
  return true;
}

template <class S>
bool read_bool(S& s, bool& out) {
  return expect_kind(s, JsonKind::Bool, "a boolean") && s.read_bool(out);
}

template <class S>
bool read_text(S& s, std::string& out) {
  return expect_kind(s, JsonKind::String, "a string") && s.read_text(out);
}

// A unit variant's content: null only.
template <class S>
bool read_unit(S& s, std::string_view expected) {
  return expect_kind(s, JsonKind::Null, expected) && s.read_null();
}

// Visits the elements of an array; `element` reads each one.
template <class S, class Element>
bool read_elements(S& s, std::string_view expected, Element&& element) {
  typename S::Iter it;
  if (!expect_kind(s, JsonKind::Array, expected) || !s.begin_array(it)) return false;
  for (;;) {
    bool has = false;
    if (!s.next_element(it, has)) return false;
    if (!has) return true;
    // `element` must take exactly the one value the source stands at. An empty array succeeds
    // without a call.
    if (!element()) return false;
  }
}

// A byte array: integers 0 to 255 only.
template <class S>
bool read_byte_array(S& s, Bytes& out) {
  // Starts afresh, so a reused `out` does not keep old bytes; after a failure the bytes read so
  // far remain.
  out.clear();
  return read_elements(s, "a sequence", [&] {
    // The one-byte destination makes read_integer do the range check, so 256 fails before anything
    // is appended.
    std::uint8_t byte = 0;
    if (!read_integer(s, byte)) return false;
    out.push_back(byte);
    return true;
  });
}

// A byte string: a byte array, or a string taken as its bytes.
template <class S>
bool read_byte_string(S& s, Bytes& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  // [65, 66] and "AB" give the same two bytes.
  if (kind == JsonKind::String) return s.read_byte_string(out);
  if (kind == JsonKind::Array) return read_byte_array(s, out);
  return fail_invalid_type(s, kind, "a byte string");
}

// null gives none; anything else is read by `inner` into the present value.
template <class S, class T, class Inner>
bool read_optional(S& s, std::optional<T>& out, Inner&& inner) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::Null) {
    out.reset();
    // The null has to be taken too, or the source would still stand at it when the caller goes on.
    return s.read_null();
  }
  // The value is created before `inner` fills it, so `out` is engaged even if `inner` fails.
  return inner(out.emplace());
}

// An array of exactly as many elements as there are steps, each step reading one.
template <class S, class... Steps>
bool read_tuple(S& s, std::string_view expected, Steps&&... steps) {
  typename S::Iter it;
  if (!expect_kind(s, JsonKind::Array, expected) || !s.begin_array(it)) return false;
  std::size_t count = 0;
  bool has = false;
  // Moves to the next element and then runs one reader on it. `count` holds the elements found so
  // far: [5] read with two steps passes the first and fails in the second with length 1.
  auto step = [&](auto& read) {
    if (!s.next_element(it, has)) return false;
    if (!has) return fail_invalid_length(s, count, expected);
    ++count;
    return read();
  };
  // The fold over && runs the steps from left to right and stops at the first failure, which ties
  // each step to its position in the array.
  if (!(step(steps) && ...)) return false;
  // One more request finds the end of the array or an extra element, which the two sources report
  // as different failure kinds.
  if (!s.next_element(it, has)) return false;
  if (has) return s.fail(S::kExtraElement, "trailing element, expected " + std::string(expected));
  return true;
}

// `files` of FS::NewWrite: [name, size] pairs.
template <class S>
bool read_file_list(S& s, fs::FileList& out) {
  out.clear();
  return read_elements(s, "a sequence", [&] {
    // The reference holds for this call: the list grows again only after the pair has been read
    // into it.
    auto& entry = out.emplace_back();
    return read_tuple(
        s, "a tuple of size 2", [&] { return read_text(s, entry.first); },
        [&] { return read_integer(s, entry.second); });
  });
}

// {"Ok": bytes} or {"Err": text}, exactly one entry.
template <class S>
bool read_byte_result(S& s, ByteResult& out) {
  typename S::Iter it;
  bool has = false;
  std::string_view key;
  if (!expect_kind(s, JsonKind::Object, "enum Result") || !s.begin_object(it) ||
      !s.next_key(it, has, key)) {
    return false;
  }
  if (!has) return s.fail(ReadFailureKind::InvalidValue, "expected one entry, expected enum Result");
  // `key` is a view that reading another string may invalidate, so it is compared, or copied into
  // the message, before any value is read.
  if (key == "Ok") {
    if (!read_byte_array(s, out.emplace<ResultOk>().bytes)) return false;
  } else if (key == "Err") {
    if (!read_text(s, out.emplace<ResultErr>().text)) return false;
  } else {
    return s.fail(ReadFailureKind::UnknownVariant,
                  "unknown variant `" + std::string(key) + "`, expected `Ok` or `Err`");
  }
  // Finds the end of the object and refuses a second entry, so "Ok" and "Err" cannot both be
  // given.
  if (!s.next_key(it, has, key)) return false;
  return !has || s.fail(ReadFailureKind::InvalidValue, "expected one entry, expected enum Result");
}

// Record fields by JSON name; ByteStringField marks a byte string (array or string).
template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
};
// Lets a table entry be written as Field{"minx", &control::Resolution::minx}, with the record and
// member types deduced.
template <class T, class M>
Field(std::string_view, M T::*) -> Field<T, M>;
// A type of its own, because a plain Field with a Bytes member accepts only an array; this one
// selects the read_field overload that also takes a string.
template <class T>
struct ByteStringField {
  std::string_view name;
  Bytes T::*member;
};

template <class S, class M>
bool read_field_value(S& s, M& out) {
  // bool is tested before the integral branch because it is itself an integral type and would
  // otherwise be read as a number. A member type without a branch stops compilation, since the
  // assertion depends on M.
  if constexpr (std::is_same_v<M, bool>) return read_bool(s, out);
  else if constexpr (std::is_same_v<M, float>) return read_f32(s, out);
  else if constexpr (std::is_integral_v<M>) return read_integer(s, out);
  else if constexpr (std::is_same_v<M, std::string>) return read_text(s, out);
  else if constexpr (std::is_same_v<M, Bytes>) return read_byte_array(s, out);
  else if constexpr (std::is_same_v<M, fs::FileList>) return read_file_list(s, out);
  else if constexpr (std::is_same_v<M, ByteResult>) return read_byte_result(s, out);
  else static_assert(sizeof(M) == 0, "no reader for this field type");
}

template <class S, class T, class M>
bool read_field(S& s, T& out, const Field<T, M>& field) {
  return read_field_value(s, out.*field.member);
}
template <class S, class T>
bool read_field(S& s, T& out, const ByteStringField<T>& field) {
  return read_byte_string(s, out.*field.member);
}

template <class... F>
constexpr auto field_names(const std::tuple<F...>& fields) {
  // Keeps the tuple's order, so a position found among the names is also the position of the
  // field. The array type is deduced from the names, so at least one field is needed.
  return std::apply([](const auto&... field) { return std::array{field.name...}; }, fields);
}

template <class S, class T, class Fields, std::size_t... I>
bool read_field_at(S& s, T& out, const Fields& fields, std::size_t index,
                   std::index_sequence<I...>) {
  // Turns the run-time index into the compile-time one std::get needs. The comma expression yields
  // true after the matching read, which ends the fold whether or not the read succeeded, and `ok`
  // carries the outcome. For index 2, entries 0 and 1 are passed over and 2 is read.
  bool ok = false;
  (void)((index == I && (ok = read_field(s, out, std::get<I>(fields)), true)) || ...);
  return ok;
}

// A strict record: an object whose fields are all required, each once, in any order; unknown
// keys are skipped with their values.
template <class S, class T, class... F>
bool read_record(S& s, T& out, std::string_view expected, const std::tuple<F...>& fields) {
  constexpr std::size_t count = sizeof...(F);
  // `seen` has 32 bits, one for each field.
  static_assert(count <= 32);
  const auto names = field_names(fields);
  typename S::Iter it;
  if (!expect_kind(s, JsonKind::Object, expected) || !s.begin_object(it)) return false;
  std::uint32_t seen = 0;
  for (;;) {
    bool has = false;
    std::string_view key;
    if (!s.next_key(it, has, key)) return false;
    if (!has) break;
    std::size_t index = 0;
    while (index < count && names[index] != key) ++index;
    if (index == count) {
      // The value must be passed over before the next key can be read from text; a kept value
      // needs no step.
      if (!s.skip_value()) return false;
      continue;
    }
    // Checked before the value is read, so a repeated key cannot overwrite the first value. After
    // fields 0 and 2 the mask is binary 101, and a second field 2 meets its bit 100.
    if (seen & (1u << index)) {
      return s.fail(ReadFailureKind::DuplicateField, "duplicate field `" + std::string(key) + "`");
    }
    seen |= 1u << index;
    if (!read_field_at(s, out, fields, index, std::index_sequence_for<F...>{})) return false;
  }
  // Reports the first absent field in table order, whatever order the text used. Unknown keys set
  // no bit, so they cannot stand in for a required field.
  for (std::size_t index = 0; index < count; ++index) {
    if ((seen & (1u << index)) == 0) {
      return s.fail(ReadFailureKind::MissingField,
                    "missing field `" + std::string(names[index]) + "`");
    }
  }
  return true;
}

}  // namespace libkestrio::ipc
