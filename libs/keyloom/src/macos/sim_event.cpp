/*
 * Builds one CoreGraphics event from one simulation event and leaves posting to the caller. Keys
 * are first resolved to a key code, by table or from the code they carry, and key releases then
 * have some of their flags cleared. Button events are placed at the pointer position read from a
 * temporary event. A null result covers unknown keys and buttons, scroll amounts out of range and
 * failed creation alike.
 */
#include "macos/sim_event.h"

#include <array>
#include <limits>

namespace keyloom::macos {
namespace cg = ::macos::cg;
namespace {

constexpr std::uint16_t kNone = 0xFFFF;

// Key codes of SimKey members 0..144; kNone where a member has no code.
constexpr std::array<std::uint16_t, 145> kMemberCodes = [] {
  std::array<std::uint16_t, 145> t{};
  t.fill(kNone);
  // Writes a run of codes to consecutive members. The run starting at 10 has 12 codes and ends at
  // 21, so members 22 to 25 stay kNone.
  auto set = [&t](std::size_t first, std::initializer_list<std::uint16_t> codes) {
    for (std::uint16_t c : codes) t[first++] = c;
  };
  set(0, {0x3A, 0x3D, 0x33, 0x39, 0x3B, 0x3E, 0x75, 0x7D, 0x77, 0x35});
  set(10, {0x7A, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A});
  set(26, {0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65});
  set(34, {0x73, 0x7B, 0x37, 0x36, 0x79, 0x74, 0x24, 0x7C, 0x38, 0x3C, 0x31, 0x30, 0x7E});
  set(50, {0x47, 0x32, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19, 0x1D, 0x1B, 0x18});
  set(64, {0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x20, 0x22, 0x1F, 0x23, 0x21, 0x1E});
  set(76, {0x00, 0x01, 0x02, 0x03, 0x05, 0x04, 0x26, 0x28, 0x25, 0x29, 0x27, 0x2A, 0x0A, 0x5E,
           0x5D});
  set(92, {0x06, 0x07, 0x08, 0x09, 0x0B, 0x2D, 0x2E, 0x2B, 0x2F, 0x2C});
  set(102, {0x72, 0x4C, 0x4E, 0x45, 0x43, 0x4B, 0x41, 0x51, 0x5F});
  set(111, {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C});
  set(121, {0x48, 0x49, 0x4A, 0x68, 0x66});
  set(129, {0x3F, 0x6E});
  return t;
}();

std::optional<std::uint16_t> key_code_of(const SimKey& key) {
  if (key.member == SimKey::kRawKey) {
    // Other raw kinds give no code, so no event is made for them.
    if (key.raw_kind != SimKey::kRawKindKeyCode) return std::nullopt;
    return key.raw_code;
  }
  return macos_keycode_for_key(key);
}

// Gives the flag bits a key-up may keep. The three narrow masks all drop 0x800000; the arrow codes
// 0x7B to 0x7E also lose 0x200000, and 0x72 loses 0x400000. Other keys get all ones, which changes
// nothing.
std::uint64_t release_mask(std::uint16_t code) {
  if (code == 0x72) return 0x3F0100;
  if (code >= 0x7B && code <= 0x7E) return 0x5F0100;
  bool function_key = code == 0x40 || code == 0x47 || code == 0x4F || code == 0x50 ||
                      (code >= 0x60 && code <= 0x65) || code == 0x67 ||
                      (code >= 0x69 && code <= 0x6B) || code == 0x6D || code == 0x6F ||
                      code == 0x71 || (code >= 0x73 && code <= 0x7A) ||
                      (code >= 0x81 && code <= 0x83) || code == 0x90 || code == 0x91;
  return function_key ? 0x7F0100 : ~std::uint64_t{0};
}

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

cg::EventRef button_event(const cg::EventSource* source, std::uint8_t button, bool down) {
  cg::EventType type;
  if (button == static_cast<std::uint8_t>(SimButton::Left))
    type = down ? cg::kLeftMouseDown : cg::kLeftMouseUp;
  else if (button == static_cast<std::uint8_t>(SimButton::Right))
    type = down ? cg::kRightMouseDown : cg::kRightMouseUp;
  else
    return nullptr;
  cg::SourceRef hid = cg::create_event_source(cg::SourceState::HidSystem);
  if (!hid) return nullptr;
  // A fresh event carries the current pointer location, which the button event needs because
  // SimButtonDown and SimButtonUp have no coordinates.
  cg::EventRef probe = cg::create_event(hid.get());
  if (!probe) return nullptr;
  return cg::create_mouse_event(source, type, probe->location, 0);
}

}  // namespace

std::optional<std::uint16_t> macos_keycode_for_key(const SimKey& key) {
  // Member 145 equals the table size, so it must be handled before the range check below rejects
  // it. A key_code of 0x1007A becomes 0x7A.
  if (key.member == SimKey::kKeyCode) return static_cast<std::uint16_t>(key.key_code & 0xFFFF);
  // Raw keys (member 146) also end here with no code; key_code_of handles them before calling this
  // function.
  if (key.member >= kMemberCodes.size() || kMemberCodes[key.member] == kNone) return std::nullopt;
  return kMemberCodes[key.member];
}

void mask_release_flags(cg::Event& event, std::uint16_t key_code) {
  // The AND can only clear bits: flags 0xA00100 on code 0x7B become 0x100.
  cg::set_event_flags(event, event.flags & release_mask(key_code));
}

cg::EventRef create_sim_event(const SimEvent& event, cg::SourceRef source) {
  // `src` is borrowed from the by-value parameter, which holds the source until this function
  // returns.
  const cg::EventSource* src = source.get();
  return std::visit(
      [src](const auto& e) -> cg::EventRef {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SimKeyDown>) {
          auto code = key_code_of(e.key);
          return code ? cg::create_keyboard_event(src, *code, true) : nullptr;
        } else if constexpr (std::is_same_v<T, SimKeyUp>) {
          auto code = key_code_of(e.key);
          if (!code) return nullptr;
          cg::EventRef up = cg::create_keyboard_event(src, *code, false);
          // Only releases are masked; a key-down keeps the flags it was created with.
          if (up) mask_release_flags(*up, *code);
          return up;
        } else if constexpr (std::is_same_v<T, SimButtonDown>) {
          return button_event(src, e.button, true);
        } else if constexpr (std::is_same_v<T, SimButtonUp>) {
          return button_event(src, e.button, false);
        } else if constexpr (std::is_same_v<T, SimMove>) {
          return cg::create_mouse_event(src, cg::kMouseMoved, {e.x, e.y}, 0);
        } else {
          // This branch takes whatever the tests above did not, which is now SimScroll alone; a
          // new variant type would land here. Both amounts are checked before narrowing, and one
          // that doesn't fit drops the whole scroll.
          if (!fits_i32(e.horizontal) || !fits_i32(e.vertical)) return nullptr;
          // The vertical amount goes first, the reverse of the struct's order: horizontal 3 and
          // vertical -10 are passed as -10, 3.
          return cg::create_scroll_wheel_event(src, cg::ScrollUnit::Pixel, 2,
                                               static_cast<std::int32_t>(e.vertical),
                                               static_cast<std::int32_t>(e.horizontal), 0);
        }
      },
      event);
}

}  // namespace keyloom::macos
