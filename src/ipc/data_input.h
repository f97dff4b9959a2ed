/*
 * Models input events as nested variants that Data can hold: the alternative says what happens,
 * and its fields say to which key, button or position. Each variant and enum has a name table
 * beside it, indexed by the alternative or enumerator number. Declaration order therefore ties
 * value to text, and both lists must change together. Nothing here performs input; the types only
 * hold values and compare them.
 */
#pragma once
// Simulated input and control carried by Data::Keyboard, KeyboardResponse, Mouse and Control.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace libkestrio::ipc {

// The 82 keys in declaration order; the value is the variant index.
enum class KeyboardKeyName : std::uint8_t {
  // F10 to F12 stand between F1 and F2, so F2 is 13 and adding to F1 does not step through the
  // function keys. The numpad digits are consecutive: Numpad0 is 35, so Numpad7 is 42. Reordering
  // changes the number of each key that moves.
  Alt, Backspace, CapsLock, Command, Control, Delete, DownArrow, End, Escape, F1, F10, F11, F12,
  F2, F3, F4, F5, F6, F7, F8, F9, Home, LeftArrow, Meta, Option, PageDown, PageUp, Return,
  RightArrow, Shift, Space, Super, Tab, UpArrow, Windows, Numpad0, Numpad1, Numpad2, Numpad3,
  Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, Cancel, Clear, Pause, Kana, Hangul, Junja,
  Final, Hanja, Kanji, Convert, Select, Print, Execute, Snapshot, Insert, Help, Sleep, Separator,
  VolumeUp, VolumeDown, Mute, Scroll, NumLock, RWin, Apps, Multiply, Add, Subtract, Decimal,
  Divide, Equals, NumpadEnter, RightShift, RightControl, RightAlt, Layout, Raw
};

// Indexed by the enumerator's number: 80 gives "Layout" and 81 gives "Raw". The extent is fixed at
// 82, so an extra name fails to compile while a missing one leaves an empty last entry; keep it in
// step with the enum by hand.
inline constexpr std::array<std::string_view, 82> kKeyboardKeyNames = {
    "Alt",       "Backspace", "CapsLock",  "Command",  "Control",      "Delete",     "DownArrow",
    "End",       "Escape",    "F1",        "F10",      "F11",          "F12",        "F2",
    "F3",        "F4",        "F5",        "F6",       "F7",           "F8",         "F9",
    "Home",      "LeftArrow", "Meta",      "Option",   "PageDown",     "PageUp",     "Return",
    "RightArrow", "Shift",    "Space",     "Super",    "Tab",          "UpArrow",    "Windows",
    "Numpad0",   "Numpad1",   "Numpad2",   "Numpad3",  "Numpad4",      "Numpad5",    "Numpad6",
    "Numpad7",   "Numpad8",   "Numpad9",   "Cancel",   "Clear",        "Pause",      "Kana",
    "Hangul",    "Junja",     "Final",     "Hanja",    "Kanji",        "Convert",    "Select",
    "Print",     "Execute",   "Snapshot",  "Insert",   "Help",         "Sleep",      "Separator",
    "VolumeUp",  "VolumeDown", "Mute",     "Scroll",   "NumLock",      "RWin",       "Apps",
    "Multiply",  "Add",       "Subtract",  "Decimal",  "Divide",       "Equals",     "NumpadEnter",
    "RightShift", "RightControl", "RightAlt", "Layout", "Raw"};

// A key: its name, with the character of Layout or the code of Raw (zero otherwise).
struct KeyboardKey {
  KeyboardKeyName name = KeyboardKeyName::Alt;
  char32_t character = 0;
  std::uint16_t code = 0;

  // For keys without a payload. Given Layout or Raw it would leave the payload at zero, which is
  // why those two have their own factories.
  static constexpr KeyboardKey named(KeyboardKeyName name) { return {name, 0, 0}; }
  // layout(U'a') gives {Layout, U'a', 0}. Zeroing the unused code keeps keys with the same
  // character equal, since equality compares all three fields.
  static constexpr KeyboardKey layout(char32_t character) {
    return {KeyboardKeyName::Layout, character, 0};
  }
  // raw(36) gives {Raw, 0, 36}. Codes run from 0 to 65535; an argument of 70000 would be converted
  // to 4464.
  static constexpr KeyboardKey raw(std::uint16_t code) { return {KeyboardKeyName::Raw, 0, code}; }
  friend bool operator==(const KeyboardKey&, const KeyboardKey&) = default;
};

// The four scroll directions count as buttons, so Down, Up and Click can carry them, separately
// from the ScrollX and ScrollY events.
enum class DataMouseButton : std::uint8_t {
  Left, Middle, Right, Back, Forward, ScrollUp, ScrollDown, ScrollLeft, ScrollRight
};
using MouseButton = DataMouseButton;
inline constexpr std::array<std::string_view, 9> kMouseButtonNames = {
    "Left", "Middle", "Right", "Back", "Forward", "ScrollUp", "ScrollDown", "ScrollLeft",
    "ScrollRight"};

namespace mouse {
struct MoveTo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
// Same fields as MoveTo, so only the type separates an offset from a target position.
struct MoveRelative {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const MoveRelative&, const MoveRelative&) = default;
};
struct Down {
  DataMouseButton button = DataMouseButton::Left;
  friend bool operator==(const Down&, const Down&) = default;
};
struct Up {
  DataMouseButton button = DataMouseButton::Left;
  friend bool operator==(const Up&, const Up&) = default;
};
struct Click {
  DataMouseButton button = DataMouseButton::Left;
  friend bool operator==(const Click&, const Click&) = default;
};
struct ScrollX {
  // Signed, so one type covers both directions along the axis.
  std::int32_t value = 0;
  friend bool operator==(const ScrollX&, const ScrollX&) = default;
};
struct ScrollY {
  std::int32_t value = 0;
  friend bool operator==(const ScrollY&, const ScrollY&) = default;
};
struct Refresh {
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
}  // namespace mouse

using DataMouse = std::variant<mouse::MoveTo, mouse::MoveRelative, mouse::Down, mouse::Up,
                               mouse::Click, mouse::ScrollX, mouse::ScrollY, mouse::Refresh>;
// Follows the order of DataMouse: index 4 is Click in both.
inline constexpr std::array<std::string_view, 8> kDataMouseNames = {
    "MoveTo", "MoveRelative", "Down", "Up", "Click", "ScrollX", "ScrollY", "Refresh"};

namespace keyboard {
// The first alternative, so a default DataKeyboard is a Sequence with empty text.
struct Sequence {
  std::string text;
  friend bool operator==(const Sequence&, const Sequence&) = default;
};
struct KeyDown {
  KeyboardKey key;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};
struct KeyUp {
  KeyboardKey key;
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
struct KeyClick {
  KeyboardKey key;
  friend bool operator==(const KeyClick&, const KeyClick&) = default;
};
struct GetKeyState {
  KeyboardKey key;
  friend bool operator==(const GetKeyState&, const GetKeyState&) = default;
};
}  // namespace keyboard

using DataKeyboard = std::variant<keyboard::Sequence, keyboard::KeyDown, keyboard::KeyUp,
                                  keyboard::KeyClick, keyboard::GetKeyState>;
inline constexpr std::array<std::string_view, 5> kDataKeyboardNames = {
    "Sequence", "KeyDown", "KeyUp", "KeyClick", "GetKeyState"};

namespace keyboard_response {
// Shares its name with the request in keyboard, and the namespace keeps them apart. It carries no
// key, so whoever asked must remember which key the state belongs to.
struct GetKeyState {
  bool state = false;
  friend bool operator==(const GetKeyState&, const GetKeyState&) = default;
};
}  // namespace keyboard_response

using DataKeyboardResponse = std::variant<keyboard_response::GetKeyState>;
inline constexpr std::array<std::string_view, 1> kDataKeyboardResponseNames = {"GetKeyState"};

namespace control {
// Both x bounds come before the y bounds: {0, 1919, 0, 1079} spans x 0 to 1919 and y 0 to 1079,
// while {0, 0, 1919, 1079} would mix the axes.
struct Resolution {
  std::int32_t minx = 0;
  std::int32_t maxx = 0;
  std::int32_t miny = 0;
  std::int32_t maxy = 0;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};
}  // namespace control

using DataControl = std::variant<control::Resolution>;
inline constexpr std::array<std::string_view, 1> kDataControlNames = {"Resolution"};

// An alternative added without a name stops the build here; the order is not checked.
static_assert(kDataMouseNames.size() == std::variant_size_v<DataMouse>);
static_assert(kDataKeyboardNames.size() == std::variant_size_v<DataKeyboard>);

}  // namespace libkestrio::ipc
