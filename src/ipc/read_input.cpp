/*
 * Reads key, mouse, keyboard and control values from JSON into their variant types, over either
 * source. Keys and buttons use the single-key form in read_single_key; the four messages around
 * them go through read_envelope, each giving it a `content` callback that switches on the variant
 * index and an `absent` callback for a missing "c". The index is the position of the name in a
 * names table, so tables, switch cases and enumerators must keep one order. Readers write into
 * `out` as they go, so after a false result its content must not be used.
 */
#include "ipc/read_input.h"

#include "ipc/read_envelope.h"
#include "ipc/read_values.h"

namespace libkestrio::ipc {
namespace {

// The first two belong to the single-key form and the other four to the envelope; the second
// string ends up in failure messages as what was expected.
constexpr EnumerationNames kKeyboardKeyEnum{kKeyboardKeyNames, "enum KeyboardKey"};
constexpr EnumerationNames kMouseButtonEnum{kMouseButtonNames, "enum MouseButton"};
constexpr EnumerationNames kDataMouseEnum{kDataMouseNames, "adjacently tagged enum DataMouse"};
constexpr EnumerationNames kDataKeyboardEnum{kDataKeyboardNames,
                                             "adjacently tagged enum DataKeyboard"};
constexpr EnumerationNames kDataKeyboardResponseEnum{
    kDataKeyboardResponseNames, "adjacently tagged enum DataKeyboardResponse"};
constexpr EnumerationNames kDataControlEnum{kDataControlNames,
                                            "adjacently tagged enum DataControl"};

// Decodes a string that holds exactly one character.
bool single_character(std::string_view text, char32_t& character) {
  // An empty string holds no character, and the lead byte below could not be read from it.
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte alone gives the length, so the text must already be valid UTF-8; continuation
  // bytes are not examined. The size check then refuses a second character.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return false;
  // Indexed by length, so slot 0 is only a filler. For the bytes C3 A9 the length is 2, the lead
  // gives C3 & 1F = 3, and the loop makes (3 << 6) | 29 = E9 in hexadecimal.
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  character = lead & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) {
    character = (character << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return true;
}

// The single-key form: a variant without content as its name, any variant as {name: content}.
// `content(index)` reads the content of a variant that has one, or returns false without
// failing for a variant without content.
template <class S, class HasContent, class ReadContent>
bool read_single_key(S& s, const EnumerationNames& e, std::size_t& index, HasContent has_content,
                     ReadContent read_content) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind == JsonKind::String) {
    std::string_view name;
    if (!s.read_text_view(name) || !lookup_variant(s, e, name, index)) return false;
    // The bare name is enough only for a variant without content; otherwise the string itself is
    // the wrong kind of value.
    return !has_content(index) || fail_invalid_type(s, JsonKind::String, "newtype variant");
  }
  if (kind != JsonKind::Object) return fail_invalid_type(s, kind, e.expected);
  typename S::Iter it;
  bool has = false;
  std::string_view name;
  if (!s.begin_object(it) || !s.next_key(it, has, name)) return false;
  if (!has) return s.fail(ReadFailureKind::InvalidValue, "expected one entry, expected " +
                                                            std::string(e.expected));
  if (!lookup_variant(s, e, name, index)) return false;
  // Whichever reader runs has to take the entry's value, because the next key is asked for
  // straight after it.
  if (!(has_content(index) ? read_content(index) : read_no_content_marker(s))) return false;
  // Asking for another key is how the end of the object is reached, and it refuses a second entry.
  // `name` may be overwritten here, since the index is already known.
  if (!s.next_key(it, has, name)) return false;
  return !has || s.fail(ReadFailureKind::InvalidValue,
                        "expected one entry, expected " + std::string(e.expected));
}

// The order here sets each field's bit in read_record and which absent field is reported first;
// the keys in the text may come in any order.
constexpr auto kResolutionFields =
    std::tuple{Field{"minx", &control::Resolution::minx}, Field{"maxx", &control::Resolution::maxx},
               Field{"miny", &control::Resolution::miny}, Field{"maxy", &control::Resolution::maxy}};

// Reads [x, y] in that order and refuses any other length. The types of move.x and move.y set the
// accepted ranges.
template <class S, class Move>
bool read_move(S& s, Move& move, std::string_view expected) {
  return read_tuple(
      s, expected, [&] { return read_integer(s, move.x); }, [&] { return read_integer(s, move.y); });
}

// The `absent` callback for enumerations whose variants all need content: false for any index
// makes read_envelope report the missing "c".
bool no_content_allowed(std::size_t) { return false; }

}  // namespace

template <class S>
bool read_keyboard_key(S& s, KeyboardKey& out) {
  // Compile-time constants, so the lambda without captures below can use them.
  constexpr auto layout = static_cast<std::size_t>(KeyboardKeyName::Layout);
  constexpr auto raw = static_cast<std::size_t>(KeyboardKeyName::Raw);
  std::size_t index = 0;
  const bool ok = read_single_key(
      s, kKeyboardKeyEnum, index, [](std::size_t i) { return i == layout || i == raw; },
      [&](std::size_t i) {
        if (i == raw) return read_integer(s, out.code);
        std::string_view text;
        if (!expect_kind(s, JsonKind::String, "a character") || !s.read_text_view(text)) {
          return false;
        }
        // single_character records no failure itself, so the failure is added here; `text` is
        // still valid because no other string has been read since.
        return single_character(text, out.character) ||
               s.fail(ReadFailureKind::InvalidValue,
                      "invalid value: string \"" + std::string(text) + "\", expected a character");
      });
  if (!ok) return false;
  out.name = static_cast<KeyboardKeyName>(index);
  // Clears whichever field the name does not use, so a reused `out` keeps nothing from an earlier
  // key. {"Raw": 36} ends with code 36 and character 0.
  if (index != layout) out.character = 0;
  if (index != raw) out.code = 0;
  return true;
}

template <class S>
bool read_mouse_button(S& s, DataMouseButton& out) {
  std::size_t index = 0;
  // No button has content, so the first callback answers false for any index and the second is not
  // reached.
  if (!read_single_key(
          s, kMouseButtonEnum, index, [](std::size_t) { return false; },
          [](std::size_t) { return false; })) {
    return false;
  }
  out = static_cast<DataMouseButton>(index);
  return true;
}

template <class S>
bool read_data_mouse(S& s, DataMouse& out) {
  // Each case emplaces its alternative first and then reads into it, so a failed read leaves `out`
  // already switched to the new variant.
  const auto content = [&out](auto& src, std::size_t index) {
    switch (index) {
      case 0: return read_move(src, out.emplace<mouse::MoveTo>(), "tuple variant DataMouse::MoveTo");
      case 1:
        return read_move(src, out.emplace<mouse::MoveRelative>(),
                         "tuple variant DataMouse::MoveRelative");
      case 2: return read_mouse_button(src, out.emplace<mouse::Down>().button);
      case 3: return read_mouse_button(src, out.emplace<mouse::Up>().button);
      case 4: return read_mouse_button(src, out.emplace<mouse::Click>().button);
      case 5: return read_integer(src, out.emplace<mouse::ScrollX>().value);
      case 6: return read_integer(src, out.emplace<mouse::ScrollY>().value);
      // Index 7, which may also come with an explicit null as its content.
      default: out.emplace<mouse::Refresh>(); return read_unit(src, "unit variant DataMouse::Refresh");
    }
  };
  const auto absent = [&out](std::size_t index) {
    // Only Refresh is complete without "c"; a move, button or scroll needs its value.
    if (index != 7) return false;
    out.emplace<mouse::Refresh>();
    return true;
  };
  return read_envelope(s, kDataMouseEnum, content, absent);
}

template <class S>
bool read_data_keyboard(S& s, DataKeyboard& out) {
  const auto content = [&out](auto& src, std::size_t index) {
    switch (index) {
      case 0: return read_text(src, out.emplace<keyboard::Sequence>().text);
      case 1: return read_keyboard_key(src, out.emplace<keyboard::KeyDown>().key);
      case 2: return read_keyboard_key(src, out.emplace<keyboard::KeyUp>().key);
      case 3: return read_keyboard_key(src, out.emplace<keyboard::KeyClick>().key);
      default: return read_keyboard_key(src, out.emplace<keyboard::GetKeyState>().key);
    }
  };
  return read_envelope(s, kDataKeyboardEnum, content, no_content_allowed);
}

template <class S>
bool read_data_keyboard_response(S& s, DataKeyboardResponse& out) {
  // The index is ignored: a tag that passed the lookup leads to the one alternative handled here.
  const auto content = [&out](auto& src, std::size_t) {
    return read_bool(src, out.emplace<keyboard_response::GetKeyState>().state);
  };
  return read_envelope(s, kDataKeyboardResponseEnum, content, no_content_allowed);
}

template <class S>
bool read_data_control(S& s, DataControl& out) {
  const auto content = [&out](auto& src, std::size_t) {
    return read_record(src, out.emplace<control::Resolution>(),
                       "struct variant DataControl::Resolution", kResolutionFields);
  };
  return read_envelope(s, kDataControlEnum, content, no_content_allowed);
}

// The template bodies are visible only in this source file, so each reader is instantiated here
// for both sources. A reader added to the header needs a line here too, or its callers fail to
// link.
#define NORVANE_INSTANTIATE(S)                                          \
  template bool read_keyboard_key(S&, KeyboardKey&);                    \
  template bool read_mouse_button(S&, DataMouseButton&);                \
  template bool read_data_mouse(S&, DataMouse&);                        \
  template bool read_data_keyboard(S&, DataKeyboard&);                  \
  template bool read_data_keyboard_response(S&, DataKeyboardResponse&); \
  template bool read_data_control(S&, DataControl&);
NORVANE_INSTANTIATE(TextSource)
NORVANE_INSTANTIATE(KeptSource)
#undef NORVANE_INSTANTIATE

}  // namespace libkestrio::ipc
