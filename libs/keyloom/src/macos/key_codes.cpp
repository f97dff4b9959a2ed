/*
 * Translates an IPC key into a macOS virtual key code in one of three ways. Character keys go
 * through the injector's layout lookup, which may fill its cache; raw keys carry their code with
 * them; named keys index a table built at compile time. A result of kNoKeyCode means that no code
 * is known.
 */
#include "macos/key_codes.h"

#include <array>

namespace keyloom {
namespace {

using libkestrio::ipc::KeyboardKeyName;
constexpr std::size_t kNames = libkestrio::ipc::kKeyboardKeyNames.size();

constexpr std::array<KeyCode, kNames> kNamedCodes = [] {
  std::array<KeyCode, kNames> t{};
  // Names without an entry below keep kNoKeyCode, so a newly added key name yields no code until
  // it is set here.
  t.fill(kNoKeyCode);
  auto set = [&t](KeyboardKeyName name, KeyCode code) { t[static_cast<std::size_t>(name)] = code; };
  using K = KeyboardKeyName;
  set(K::Alt, 0x3A), set(K::Option, 0x3A), set(K::Backspace, 0x33), set(K::CapsLock, 0x39);
  set(K::Command, 0x37), set(K::Meta, 0x37), set(K::Super, 0x37), set(K::Windows, 0x37);
  set(K::RWin, 0x36), set(K::Control, 0x3B), set(K::Shift, 0x38), set(K::RightShift, 0x3C);
  set(K::RightControl, 0x3E), set(K::RightAlt, 0x3D), set(K::Delete, 0x75);
  set(K::DownArrow, 0x7D), set(K::LeftArrow, 0x7B), set(K::RightArrow, 0x7C), set(K::UpArrow, 0x7E);
  set(K::End, 0x77), set(K::Home, 0x73), set(K::PageDown, 0x79), set(K::PageUp, 0x74);
  set(K::Escape, 0x35);
  const K f[] = {K::F1, K::F2, K::F3, K::F4, K::F5, K::F6, K::F7, K::F8, K::F9, K::F10, K::F11, K::F12};
  const KeyCode f_codes[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
  // The two arrays are paired by position: F5, at index 4, gets 0x60.
  for (int i = 0; i < 12; ++i) set(f[i], f_codes[i]);
  set(K::Return, 0x24), set(K::Space, 0x31), set(K::Tab, 0x30);
  // The codes are not contiguous: Numpad7 is 0x59 but Numpad8 is 0x5B.
  const KeyCode pad[] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
  // This relies on Numpad0 to Numpad9 being consecutive in the enum.
  for (int i = 0; i < 10; ++i)
    t[static_cast<std::size_t>(K::Numpad0) + static_cast<std::size_t>(i)] = pad[i];
  set(K::Clear, 0x47), set(K::NumLock, 0x47), set(K::Snapshot, 0x69), set(K::Help, 0x72);
  set(K::VolumeUp, 0x48), set(K::VolumeDown, 0x49), set(K::Mute, 0x4A);
  set(K::Multiply, 0x43), set(K::Add, 0x45), set(K::Subtract, 0x4E), set(K::Decimal, 0x41);
  set(K::Divide, 0x4B), set(K::Equals, 0x51), set(K::NumpadEnter, 0x4C);
  return t;
}();

}  // namespace

KeyCode key_to_keycode(Injector& injector, const libkestrio::ipc::KeyboardKey& key) {
  switch (key.name) {
    case KeyboardKeyName::Layout:
      return keyboard_layout_map(injector, key.character);
    case KeyboardKeyName::Raw:
      return key.code;
    default:
      // The name's numeric value is the index, so it must be below kNames; there is no range
      // check.
      return kNamedCodes[static_cast<std::size_t>(key.name)];
  }
}

}  // namespace keyloom
