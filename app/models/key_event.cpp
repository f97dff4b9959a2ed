/*
 * Records which modifier keys are held, so that key-ups can be produced for them later, and maps
 * key ids to names. Both records keep at most one event per slot, and modifierSlot gives the slot
 * numbers they share. The raw record also asks rawSlot whether the event's held flags agree with
 * the key. The name lookups stand apart from this: each searches its own table, by physical usage
 * or by logical id.
 */
#include "models/key_event.h"

#include <map>

namespace models {

namespace {

// The position in this array is the slot number. rawSlot's ranges depend on it: 0-1 Shift, 2-3
// Control, 4-5 Alt, 6-8 Meta with Super. Changing the order here means changing those ranges, and
// it changes the release order too.
constexpr std::array<uint64_t, kModifierSlots> kSlotKeys = {
    logical_key::shiftLeft, logical_key::shiftRight, logical_key::controlLeft,
    logical_key::controlRight, logical_key::altLeft, logical_key::altRight,
    logical_key::metaLeft, logical_key::metaRight, logical_key::superKey};

// The slot of the key within the one modifier group the event shows held (Alt before Control,
// Shift, Meta), or none.
std::optional<size_t> rawSlot(uint64_t key, const RawKeyEvent& event) {
  std::optional<size_t> slot = modifierSlot(key);
  if (!slot) return std::nullopt;
  size_t first = 0, last = 0;
  // The first held flag decides alone. With Alt and Control both held the range is 4 to 5, so left
  // Control in slot 2 gives none.
  if (event.altHeld) first = 4, last = 5;
  else if (event.controlHeld) first = 2, last = 3;
  else if (event.shiftHeld) first = 0, last = 1;
  else if (event.metaHeld) first = 6, last = 8;
  else return std::nullopt;
  if (*slot < first || *slot > last) return std::nullopt;
  return slot;
}

std::map<uint32_t, std::string> physicalNames() {
  std::map<uint32_t, std::string> names;
  // The usages run from A to Z without a gap, so the last letter lands on 0x07001D, just before
  // the digits.
  for (int i = 0; i < 26; ++i) names[0x070004 + i] = std::string("VK_") + static_cast<char>('A' + i);
  // The digit usages start with 1 and end with 0, which is why 0 is set apart from the loop. The
  // keypad digits below follow the same order.
  for (int i = 0; i < 9; ++i) names[0x07001E + i] = "VK_" + std::to_string(i + 1);
  names[0x070027] = "VK_0";
  const char* block28[] = {"VK_ENTER", "VK_ESCAPE", "VK_BACK", "VK_TAB", "VK_SPACE", "VK_MINUS", "VK_PLUS",
                           "VK_LBRACKET", "VK_RBRACKET"};
  for (int i = 0; i < 9; ++i) names[0x070028 + i] = block28[i];
  names[0x070033] = "VK_SEMICOLON";
  names[0x070034] = "VK_QUOTE";
  names[0x070036] = "VK_COMMA";
  names[0x070038] = "VK_SLASH";
  names[0x070039] = "VK_CAPITAL";
  for (int i = 0; i < 12; ++i) names[0x07003A + i] = "VK_F" + std::to_string(i + 1);
  // The block covers 0x070049 to 0x070058. Its last entry is the keypad's Enter, which shares the
  // name of the main Enter key.
  const char* block49[] = {"VK_INSERT", "VK_HOME", "VK_PRIOR", "VK_DELETE", "VK_END", "VK_NEXT", "VK_RIGHT",
                           "VK_LEFT", "VK_DOWN", "VK_UP", "Num Lock", "VK_DIVIDE", "VK_MULTIPLY",
                           "VK_SUBTRACT", "VK_ADD", "VK_ENTER"};
  for (int i = 0; i < 16; ++i) names[0x070049 + i] = block49[i];
  for (int i = 0; i < 9; ++i) names[0x070059 + i] = "VK_NUMPAD" + std::to_string(i + 1);
  names[0x070062] = "VK_NUMPAD0";
  names[0x070063] = "VK_DECIMAL";
  names[0x070075] = "VK_HELP";
  names[0x070077] = "VK_SELECT";
  names[0x070088] = "VK_KANA";
  names[0x07008A] = "VK_CONVERT";
  // Left keys come first, then right ones, in the order Control, Shift, Alt, Meta. The left
  // Control, Shift and Alt take the names without a side.
  const char* modifiers[] = {"VK_CONTROL", "VK_SHIFT", "VK_MENU", "Meta", "RControl", "RShift", "RAlt", "RWin"};
  for (int i = 0; i < 8; ++i) names[0x0700E0 + i] = modifiers[i];
  names[0x010082] = "VK_SLEEP";
  names[0x0C00B1] = "VK_PAUSE";
  names[0x0C00CD] = "VK_PAUSE";
  names[0x0C019E] = "LOCK_SCREEN";
  names[0x0C0208] = "VK_PRINT";
  return names;
}

std::map<uint64_t, std::string> logicalNames() {
  using logical_key::kPlane;
  using logical_key::kSidedPlane;
  std::map<uint64_t, std::string> names = {
      {32, "VK_SPACE"}, {34, "VK_QUOTE"}, {44, "VK_COMMA"}, {45, "VK_MINUS"}, {47, "VK_SLASH"},
      {59, "VK_SEMICOLON"}, {61, "VK_PLUS"}, {91, "VK_LBRACKET"}, {92, "VK_BACKSLASH"}, {93, "VK_RBRACKET"},
      {kPlane + 0x008, "VK_BACK"}, {kPlane + 0x009, "VK_TAB"}, {kPlane + 0x00D, "VK_ENTER"},
      {kPlane + 0x01B, "VK_ESCAPE"}, {kPlane + 0x07F, "VK_DELETE"}, {kPlane + 0x104, "VK_CAPITAL"},
      {kPlane + 0x401, "VK_CLEAR"}, {kPlane + 0x407, "VK_INSERT"}, {kPlane + 0x504, "VK_CANCEL"},
      {kPlane + 0x506, "VK_EXECUTE"}, {kPlane + 0x508, "VK_HELP"}, {kPlane + 0x509, "VK_PAUSE"},
      {kPlane + 0x50C, "VK_SELECT"}, {kPlane + 0x608, "VK_PRINT"}, {kPlane + 0x705, "VK_CONVERT"},
      {kPlane + 0x706, "VK_FINAL"}, {kPlane + 0x711, "VK_HANGUL"}, {kPlane + 0x712, "VK_HANJA"},
      {kPlane + 0x713, "VK_JUNJA"}, {kPlane + 0x718, "VK_KANA"}, {kPlane + 0x719, "VK_KANJI"},
      {kPlane + 0xD2B, "Apps"}, {kSidedPlane + 0x002, "VK_SLEEP"},
      {kSidedPlane + 0x100, "VK_CONTROL"}, {kSidedPlane + 0x101, "RControl"}, {kSidedPlane + 0x102, "VK_SHIFT"},
      {kSidedPlane + 0x103, "RShift"}, {kSidedPlane + 0x104, "VK_MENU"}, {kSidedPlane + 0x105, "RAlt"},
      {kSidedPlane + 0x1F0, "VK_CONTROL"}, {kSidedPlane + 0x1F2, "VK_SHIFT"}, {kSidedPlane + 0x1F4, "VK_MENU"},
      {kSidedPlane + 0x1F6, "Meta"}, {kSidedPlane + 0x22A, "VK_MULTIPLY"}, {kSidedPlane + 0x22B, "VK_ADD"},
      {kSidedPlane + 0x22D, "VK_SUBTRACT"}, {kSidedPlane + 0x22E, "VK_DECIMAL"}, {kSidedPlane + 0x22F, "VK_DIVIDE"},
  };
  for (int i = 0; i < 10; ++i) names[48 + i] = "VK_" + std::to_string(i);
  // Letter ids are lower-case code points while the names use capitals: id 97 becomes "VK_A".
  for (int i = 0; i < 26; ++i) names[97 + i] = std::string("VK_") + static_cast<char>('A' + i);
  const char* arrows[] = {"VK_DOWN", "VK_LEFT", "VK_RIGHT", "VK_UP", "VK_END", "VK_HOME", "VK_NEXT", "VK_PRIOR"};
  for (int i = 0; i < 8; ++i) names[kPlane + 0x301 + i] = arrows[i];
  for (int i = 0; i < 12; ++i) names[kPlane + 0x801 + i] = "VK_F" + std::to_string(i + 1);
  for (int i = 0; i < 10; ++i) names[kSidedPlane + 0x230 + i] = "VK_NUMPAD" + std::to_string(i);
  return names;
}

}  // namespace

std::optional<size_t> modifierSlot(uint64_t logicalKey) {
  // An index found here is below kModifierSlots, so it can index the slots_ arrays directly.
  for (size_t i = 0; i < kModifierSlots; ++i)
    if (kSlotKeys[i] == logicalKey) return i;
  return std::nullopt;
}

// Keeps a copy of the key-down with its kind turned to up; the time stamp, label and character
// stay those of the key-down. A second hold on the same slot replaces the first. The slot is not
// range-checked, so it must be below kModifierSlots.
void ToReleaseKeys::hold(size_t slot, const KeyEvent& down) {
  KeyEvent up = down;
  up.kind = KeyEventKind::up;
  slots_[slot] = up;
}

void ToReleaseKeys::release(const std::function<void(const KeyEvent&)>& handler) const {
  for (const auto& slot : slots_) {
    if (!slot) continue;
    // A copy is needed because clearing the slot during the call would destroy the event the
    // handler is still reading.
    const KeyEvent up = *slot;  // the handler empties the slot
    handler(up);
  }
}

// Keys that are no modifiers, and modifiers whose group the flags do not show, leave the record
// unchanged. A repeated key-down overwrites the stored event.
void ToReleaseRawKeys::updateKeyDown(uint64_t key, const RawKeyEvent& event) {
  if (std::optional<size_t> slot = rawSlot(key, event)) slots_[*slot] = event;
}

void ToReleaseRawKeys::updateKeyUp(uint64_t key, const RawKeyEvent& event) {
  if (std::optional<size_t> slot = rawSlot(key, event)) slots_[*slot].reset();
}

void ToReleaseRawKeys::release(const std::function<void(const RawKeyEvent&)>& handler) const {
  for (const auto& slot : slots_) {
    if (!slot) continue;
    // The slot holds the original key-down, so the key-up is made here on a copy. The slots stay
    // filled, since this method is const.
    RawKeyEvent up = *slot;
    up.down = false;
    up.repeat = false;
    handler(up);
  }
}

std::optional<std::string> physicalKeyName(uint32_t usbHid) {
  // The table is built on the first call and kept for the rest of the run. A usage it lacks gives
  // nullopt, not an empty name.
  static const std::map<uint32_t, std::string> names = physicalNames();
  auto found = names.find(usbHid);
  return found == names.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> logicalKeyName(uint64_t logicalKey) {
  static const std::map<uint64_t, std::string> names = logicalNames();
  auto found = names.find(logicalKey);
  return found == names.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace models
