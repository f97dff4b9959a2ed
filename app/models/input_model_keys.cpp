// The keyboard half of the input model: the key path with its modifier tracking and the raw path.
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/lock_indicators.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace models {

namespace {

// Both key paths act only under this input source; under any other, enterOrLeave in the pointer
// half, which has its own copy of the text, tells the core instead.
constexpr const char* kInputSourceKeys = "Input source 2";

// The tracked flag of each modifier slot's key.
bool InputModel::*flagOfSlot(size_t slot) {
  // Indexed by the slot numbers of modifierSlot, so the order must follow them; there is no range
  // check. Slots that share a flag sit side by side.
  static constexpr bool InputModel::*flags[kModifierSlots] = {
      &InputModel::shift, &InputModel::shift, &InputModel::ctrl, &InputModel::ctrl, &InputModel::alt,
      &InputModel::alt, &InputModel::command, &InputModel::command, &InputModel::command};
  return flags[slot];
}

}  // namespace

LockKeys& lockKeys(engine::Engine& window) { return window.global<LockKeys>(); }

bool InputModel::isViewOnly() const {
  auto session = parent.lock();
  // False also when the session is gone, which is why the key handlers test parent.expired()
  // first.
  return session && session->ffiModel->viewOnly();
}

bool InputModel::handleKeyEvent(const KeyEvent& event) {
  if (parent.expired() || isViewOnly() || isViewCamera()) return true;
  if (state_model::stateGlobal(window_).getInputSource() != kInputSourceKeys) return true;
  // The relative mode sees the key first, with the modifier flags as they were before this event;
  // a key it takes changes no flag here and is not sent below.
  if (_relativeMouse->handleKeyEvent(event, alt, command, ctrl)) return true;
  if (event.kind == KeyEventKind::up) handleKeyUpEventModifiers(event);
  if (event.kind == KeyEventKind::down) handleKeyDownEventModifiers(event);
  // Only the low 16 bits, the usage within its HID page, are passed: 0x00070004 becomes 4. Any
  // kind other than up counts as down.
  newKeyboardMode(event.character.value_or(""), static_cast<int>(event.usbHid & 0xFFFF),
                  event.kind != KeyEventKind::up);
  return true;
}

void InputModel::handleKeyDownEventModifiers(const KeyEvent& event) {
  std::optional<size_t> slot = modifierSlot(event.logicalKey);
  if (!slot) return;
  this->*flagOfSlot(*slot) = true;
  // Kept so that enterOrLeave can release the key if the pointer leaves while it is held.
  toReleaseKeys.hold(*slot, event);
}

void InputModel::handleKeyUpEventModifiers(const KeyEvent& event) {
  std::optional<size_t> slot = modifierSlot(event.logicalKey);
  if (!slot) return;
  this->*flagOfSlot(*slot) = false;
  toReleaseKeys.clear(*slot);
}

void InputModel::newKeyboardMode(const std::string& character, int usbHid, bool downOrUp) {
  engine::spawn(platformFFI(window_).ffiBind().sessionHandleUiKeyEvent(sessionId, character, usbHid,
                                                                        _buildLockModes(), downOrUp));
}

int InputModel::_buildLockModes() const {
  const LockKeys locks = remote_input::applicationLockIndicators().value_or(lockKeys(window_));
  // Caps and num lock together give 2 + 4 = 6.
  return (locks.capsLock ? 2 : 0) | (locks.numLock ? 4 : 0) | (locks.scrollLock ? 8 : 0);
}

void InputModel::inputKey(const std::string& name, bool down, bool press) {
  if (!keyboardPerm() || isViewCamera()) return;
  // The modifiers go in the order alt, ctrl, shift, command; all are bool, so a swap would compile
  // unnoticed.
  engine::spawn(
      platformFFI(window_).ffiBind().sessionInputKey(sessionId, name, down, press, alt, ctrl, shift, command));
}

bool InputModel::handleRawKeyEvent(const RawKeyEvent& event) {
  if (parent.expired() || isViewOnly() || isViewCamera()) return true;
  if (state_model::stateGlobal(window_).getInputSource() != kInputSourceKeys) return true;
  if (_relativeMouse->handleRawKeyEvent(event)) return true;
  const uint64_t key = event.key.logicalKey;
  if (event.down) {
    if (!event.repeat) {
      // Picks up modifiers from the event's held state, whichever key it is for. The chain sets at
      // most one flag per event and passes over those already set: with alt tracked, a control
      // press reaches the second branch.
      if (event.altHeld && !alt) alt = true;
      else if (event.controlHeld && !ctrl) ctrl = true;
      else if (event.shiftHeld && !shift) shift = true;
      else if (event.metaHeld && !command) command = true;
    }
    toReleaseRawKeys.updateKeyDown(key, event);
  } else {
    using namespace logical_key;
    if (key == altLeft || key == altRight) alt = false;
    if (key == controlLeft || key == controlRight) ctrl = false;
    if (key == shiftLeft || key == shiftRight) shift = false;
    if (key == metaLeft || key == metaRight || key == superKey) command = false;
    toReleaseRawKeys.updateKeyUp(key, event);
  }
  // Every other mode, and the empty one before updateKeyboardMode has answered, takes the legacy
  // path.
  if (keyboardMode == "map") mapKeyboardModeRaw(event);
  else legacyKeyboardModeRaw(event);
  return true;
}

void InputModel::mapKeyboardModeRaw(const RawKeyEvent& event) {
  struct Codes {
    int platform = -1;
    int position = -1;
    void operator()(std::monostate) {}
    void operator()(const MacKeyData& mac) { platform = position = mac.keyCode; }
    void operator()(const WindowsKeyData& win) { platform = win.keyCode, position = win.scanCode; }
    void operator()(const LinuxKeyData& linux) { platform = linux.keyCode, position = linux.scanCode; }
    // The offset applies to Android only: scan code 30 is sent as 38.
    void operator()(const AndroidKeyData& android) { platform = android.keyCode, position = android.scanCode + 8; }
  } codes;
  std::visit(codes, event.platform);
  inputRawKey(event.key.character.value_or(""), codes.platform, codes.position, event.down);
}

void InputModel::legacyKeyboardModeRaw(const RawKeyEvent& event) {
  // The pair down, press has three uses: false, false for a release; false, true for a repeat;
  // true, false for a first press.
  if (!event.down) sendRawKey(event);
  else if (event.repeat) sendRawKey(event, false, true);
  else sendRawKey(event, true, false);
}

void InputModel::sendRawKey(const RawKeyEvent& event, bool down, bool press) {
  // The physical name comes first, then the logical one, and the key's label is the last resort.
  std::optional<std::string> name = physicalKeyName(event.key.usbHid);
  if (!name) name = logicalKeyName(event.key.logicalKey);
  inputKey(name.value_or(event.key.label), down, press);
}

void InputModel::inputRawKey(const std::string& name, int platformCode, int positionCode, bool downOrUp) {
  engine::spawn(platformFFI(window_).ffiBind().sessionHandleUiRawKeyEvent(sessionId, name, platformCode, positionCode,
                                                                           _buildLockModes(), downOrUp));
}

}  // namespace models
