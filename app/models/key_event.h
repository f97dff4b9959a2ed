#pragma once
// Key events as the session's input model takes them, independent of the local toolkit, and the
// records of modifier keys still held.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace models {

// Logical key ids: printable keys by their lower-case code point, other keys by 2^32 + a code,
// left/right modifiers and keypad keys by 2^33 + a code.
namespace logical_key {
inline constexpr uint64_t kPlane = 1ull << 32;
inline constexpr uint64_t kSidedPlane = 1ull << 33;
inline constexpr uint64_t controlLeft = kSidedPlane + 0x100;
inline constexpr uint64_t controlRight = kSidedPlane + 0x101;
inline constexpr uint64_t shiftLeft = kSidedPlane + 0x102;
inline constexpr uint64_t shiftRight = kSidedPlane + 0x103;
inline constexpr uint64_t altLeft = kSidedPlane + 0x104;
inline constexpr uint64_t altRight = kSidedPlane + 0x105;
inline constexpr uint64_t metaLeft = kSidedPlane + 0x106;
inline constexpr uint64_t metaRight = kSidedPlane + 0x107;
inline constexpr uint64_t superKey = kPlane + 0x10E;
}  // namespace logical_key

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  uint32_t usbHid = 0;  // the physical key's usage, usage page in the upper 16 bits
  uint64_t logicalKey = 0;
  std::string label;  // the logical key's label
  std::optional<std::string> character;
  int64_t timeStamp = 0;  // microseconds
};

// The platform's own key data of a raw key event.
struct MacKeyData {
  int keyCode = 0;
};
struct WindowsKeyData {
  int keyCode = 0;
  int scanCode = 0;
};
struct LinuxKeyData {
  int keyCode = 0;
  int scanCode = 0;
};
struct AndroidKeyData {
  int keyCode = 0;
  int scanCode = 0;
};
using PlatformKeyData = std::variant<std::monostate, MacKeyData, WindowsKeyData, LinuxKeyData, AndroidKeyData>;

struct RawKeyEvent {
  bool down = true;
  bool repeat = false;
  KeyEvent key;  // kind is ignored; down and repeat say it
  bool altHeld = false;
  bool controlHeld = false;
  bool shiftHeld = false;
  bool metaHeld = false;
  PlatformKeyData platform;
};

// Slots in release order: left/right Shift, left/right Control, left/right Alt, left/right Meta, Super.
inline constexpr size_t kModifierSlots = 9;
// The slot of a modifier key, or none for any other key.
std::optional<size_t> modifierSlot(uint64_t logicalKey);

// Synthetic key-ups of the modifier keys still held on the key path.
class ToReleaseKeys {
 public:
  void hold(size_t slot, const KeyEvent& down);
  void clear(size_t slot) { slots_[slot].reset(); }
  bool held(size_t slot) const { return slots_[slot].has_value(); }
  void release(const std::function<void(const KeyEvent&)>& handler) const;

 private:
  std::array<std::optional<KeyEvent>, kModifierSlots> slots_;
};

// Raw key-downs of the modifier keys still held on the raw path.
class ToReleaseRawKeys {
 public:
  void updateKeyDown(uint64_t key, const RawKeyEvent& event);
  void updateKeyUp(uint64_t key, const RawKeyEvent& event);
  bool held(size_t slot) const { return slots_[slot].has_value(); }
  void release(const std::function<void(const RawKeyEvent&)>& handler) const;

 private:
  std::array<std::optional<RawKeyEvent>, kModifierSlots> slots_;
};

// Key names of the core's vocabulary for the legacy raw path.
std::optional<std::string> physicalKeyName(uint32_t usbHid);
std::optional<std::string> logicalKeyName(uint64_t logicalKey);

}  // namespace models
