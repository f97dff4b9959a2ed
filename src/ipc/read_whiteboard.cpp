/*
 * Reads a whiteboard event into the CustomEvent variant. The name table gives the index, and
 * read_envelope receives two callbacks that switch on it: one reads the content that follows, the
 * other decides whether a variant may stand without content. Names in the table must therefore
 * keep the order Cursor, Clear, Exit.
 */
#include "ipc/read_whiteboard.h"

#include "ipc/read_envelope.h"
#include "ipc/read_values.h"

namespace libkestrio::ipc {
namespace {

constexpr EnumerationNames kCustomEventEnum{kCustomEventNames,
                                            "adjacently tagged enum CustomEvent"};

constexpr auto kCursorFields =
    std::tuple{Field{"x", &Cursor::x}, Field{"y", &Cursor::y}, Field{"argb", &Cursor::argb},
               Field{"btns", &Cursor::btns}, Field{"text", &Cursor::text}};

// An object of the five fields, or the array of them in order.
template <class S>
bool read_cursor(S& s, Cursor& out) {
  JsonKind kind;
  if (!s.peek_kind(kind)) return false;
  if (kind != JsonKind::Array) return read_record(s, out, "struct Cursor", kCursorFields);
  // Array elements carry no names, so the order of these readers decides which field each one
  // fills.
  return read_tuple(
      s, "struct Cursor with 5 elements", [&] { return read_f32(s, out.x); },
      [&] { return read_f32(s, out.y); }, [&] { return read_integer(s, out.argb); },
      [&] { return read_integer(s, out.btns); }, [&] { return read_text(s, out.text); });
}

}  // namespace

template <class S>
bool read_custom_event(S& s, CustomEvent& out) {
  const auto content = [&out](auto& src, std::size_t index) {
    switch (index) {
      // The variant is filled in place, so a failed read can leave a partly read Cursor in out.
      case 0: return read_cursor(src, out.emplace<Cursor>());
      case 1: out.emplace<whiteboard::Clear>(); return read_unit(src, "unit variant Clear");
      default: out.emplace<whiteboard::Exit>(); return read_unit(src, "unit variant Exit");
    }
  };
  const auto absent = [&out](std::size_t index) {
    if (index == 1) out.emplace<whiteboard::Clear>();
    if (index == 2) out.emplace<whiteboard::Exit>();
    // Clear and Exit are complete without content; a Cursor is not, so index 0 reports failure.
    return index != 0;
  };
  return read_envelope(s, kCustomEventEnum, content, absent);
}

template bool read_custom_event(TextSource&, CustomEvent&);
template bool read_custom_event(KeptSource&, CustomEvent&);

}  // namespace libkestrio::ipc
