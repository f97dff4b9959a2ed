// Keys from the input model to the stand-in core, call by call.
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/key_event.h"
#include "models/state_model.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using kestrio::standin::Answer;
using models::KeyEvent;
using models::KeyEventKind;
using models::RawKeyEvent;
namespace lk = models::logical_key;

// Page 0x07 of the USB HID tables in the upper half, usage 0x04 (the A key) in the lower. The
// expectations below hold only the 4.
constexpr uint32_t kUsageA = 0x070004;

// Without a character the event carries nullopt, not an empty string; the model sends that as "",
// as the consumer-page key in the first test shows. Character comes before label here, while
// KeyEvent itself takes the label first.
KeyEvent key(KeyEventKind kind, uint32_t usbHid, uint64_t logical, std::optional<std::string> character = {},
             std::string label = "") {
  return KeyEvent{kind, usbHid, logical, std::move(label), std::move(character), 0};
}

// The inner key is built with kind down for releases and repeats too: the direction of a raw event
// lies in its down and repeat flags. The label doubles as the character. Platform data and held
// modifiers keep their defaults until a test sets them.
RawKeyEvent raw(bool down, bool repeat, uint32_t usbHid, uint64_t logical, std::string label) {
  RawKeyEvent event;
  event.down = down;
  event.repeat = repeat;
  event.key = key(KeyEventKind::down, usbHid, logical, label, label);
  return event;
}

class InputKeysTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // "Input source 2" is the source under which both key handlers send. It is scripted before the
    // session starts, so a read made during the start already gets this answer.
    control::script("main_get_input_source", Answer{"Input source 2"});
    session = startedSession();
    input = session->inputModel.get();
  }
  void TearDown() override {
    // The session goes first, while the base fixture is still up; input points into it and is dead
    // from here on.
    session.reset();
    SessionTest::TearDown();
  }

  // Every call of the operation once a sentinel key sent after them has arrived; the sentinel left out.
  std::vector<nlohmann::json> settled(const std::string& operation) {
    // Takes in the sentinels of earlier uses, so a second use in the same test still waits for a
    // new arrival instead of returning on an old one.
    const size_t sentinels = argsOf("session_handle_ui_key_event").size();
    input->newKeyboardMode("sentinel", 0, false);
    EXPECT_TRUE(test_support::pumpUntil([&] { return argsOf("session_handle_ui_key_event").size() > sentinels; }));
    std::vector<nlohmann::json> out;
    // Argument 0 is the session id and argument 1 the character or name, where the sentinel shows
    // up. The size check keeps operations with fewer arguments from being indexed past their end.
    // Nothing is cleared, so each use returns the whole history and tests compare sizes before and
    // after.
    for (auto& args : argsOf(operation))
      if (args.size() < 2 || args[1] != "sentinel") out.push_back(args);
    return out;
  }
  // The argument list in the order the core gets it: session, character, low usage bits, lock
  // modes, down.
  nlohmann::json uiKey(const std::string& character, int usbHid, int lockModes, bool down) {
    return {uuidText(session->sessionId), character, usbHid, lockModes, down};
  }
  // A press in one go is down false with press true; a release has both false. The last four flags
  // stay false here, so the test that holds Alt and Control compares single positions instead.
  nlohmann::json namedKey(const std::string& name, bool down, bool press) {
    return {uuidText(session->sessionId), name, down, press, false, false, false, false};
  }

  // The test's owning reference to the session; input is borrowed from it and must not be used
  // after the reset in TearDown.
  std::shared_ptr<models::FFI> session;
  models::InputModel* input = nullptr;
};

// A repeat goes out just like a press, with down true, so one down and two repeats give three
// equal messages before the release.
TEST_F(InputKeysTest, KeyPathSendsEveryKindWithTheLowUsageBitsAndLockModes) {
  EXPECT_TRUE(input->handleKeyEvent(key(KeyEventKind::down, kUsageA, 'a', "a")));
  input->handleKeyEvent(key(KeyEventKind::repeat, kUsageA, 'a', "a"));
  input->handleKeyEvent(key(KeyEventKind::repeat, kUsageA, 'a', "a"));
  input->handleKeyEvent(key(KeyEventKind::up, kUsageA, 'a', "a"));
  // A key from another usage page, with no character: 0x0C00CD is sent as 0xCD, the page dropped,
  // beside an empty text.
  input->handleKeyEvent(key(KeyEventKind::down, 0x0C00CD, lk::kPlane + 0x509));
  // Changed between the press and the release of one key, to show that the locks are read for each
  // event. The press carries 0; the release carries 10, that is 2 + 8, one bit for each of the two
  // locks that are on.
  models::lockKeys(window()) = {.capsLock = true, .numLock = false, .scrollLock = true};
  input->handleKeyEvent(key(KeyEventKind::up, 0x0C00CD, lk::kPlane + 0x509));
  EXPECT_EQ(settled("session_handle_ui_key_event"),
            (std::vector<nlohmann::json>{uiKey("a", 4, 0, true), uiKey("a", 4, 0, true), uiKey("a", 4, 0, true),
                                         uiKey("a", 4, 0, false), uiKey("", 0xCD, 0, true),
                                         uiKey("", 0xCD, 10, false)}));
}

// Two records are kept side by side: one flag per kind of modifier, and one held slot per physical
// key. Only the slots decide what is released on leaving.
TEST_F(InputKeysTest, OneFlagServesBothSidesAndLeavingReleasesOnlyKeysStillHeld) {
  input->handleKeyEvent(key(KeyEventKind::down, 0x0700E1, lk::shiftLeft));
  input->handleKeyEvent(key(KeyEventKind::down, 0x0700E5, lk::shiftRight));
  input->handleKeyEvent(key(KeyEventKind::up, 0x0700E1, lk::shiftLeft));
  // Releasing the left Shift clears the shared flag although the right one is still down. The
  // slots tell them apart: 0 for the left is free, 1 for the right is still held.
  EXPECT_FALSE(input->shift);
  EXPECT_TRUE(input->toReleaseKeys.held(1));
  EXPECT_FALSE(input->toReleaseKeys.held(0));
  // Right Alt pressed and released: nothing of it is left to release.
  input->handleKeyEvent(key(KeyEventKind::down, 0x0700E6, lk::altRight));
  EXPECT_TRUE(input->alt);
  input->handleKeyEvent(key(KeyEventKind::up, 0x0700E6, lk::altRight));
  EXPECT_FALSE(input->toReleaseKeys.held(5));
  // The presses and releases so far are part of the history, so the check below looks for exactly
  // one message more.
  const size_t before = settled("session_handle_ui_key_event").size();
  input->enterOrLeave(false);
  std::vector<nlohmann::json> sent = settled("session_handle_ui_key_event");
  ASSERT_EQ(sent.size(), before + 1);
  // The release made on leaving has no character and the low bits of 0x0700E5. Its slot is then
  // freed, so the same key is not released a second time.
  EXPECT_EQ(sent.back(), uiKey("", 0xE5, 0, false));
  EXPECT_FALSE(input->toReleaseKeys.held(1));
}

// Both handlers return true even when they send nothing, so the key counts as handled. The two
// conditions are tried one at a time: view-only is switched off again before the input source
// changes.
TEST_F(InputKeysTest, ViewOnlyAndTheOtherInputSourceSendNothingButConsume) {
  session->ffiModel->_viewOnly = true;
  EXPECT_TRUE(input->handleKeyEvent(key(KeyEventKind::down, kUsageA, 'a', "a")));
  EXPECT_TRUE(input->handleRawKeyEvent(raw(true, false, kUsageA, 'a', "a")));
  session->ffiModel->_viewOnly = false;
  state_model::stateGlobal(window()).inputSource = "Input source 1";
  EXPECT_TRUE(input->handleKeyEvent(key(KeyEventKind::down, kUsageA, 'a', "a")));
  EXPECT_TRUE(input->handleRawKeyEvent(raw(true, false, kUsageA, 'a', "a")));
  // The sentinel still arrives with the other input source set, since newKeyboardMode is called
  // directly and the refusal sits in the handlers above it.
  EXPECT_TRUE(settled("session_handle_ui_key_event").empty());
  EXPECT_TRUE(argsOf("session_input_key").empty());
}

// Two calls are made and one is expected: the first is dropped for good, not kept until the
// permission returns. The name alone means a full press, down false and press true.
TEST_F(InputKeysTest, NamedKeysNeedTheKeyboardPermission) {
  session->ffiModel->setPermissions({{"keyboard", false}});
  input->inputKey("VK_BACK");
  session->ffiModel->setPermissions({{"keyboard", true}});
  input->inputKey("VK_BACK");
  EXPECT_EQ(settled("session_input_key"), (std::vector<nlohmann::json>{namedKey("VK_BACK", false, true)}));
}

// A null answer falls back to "legacy", while a stored text is taken over as it is.
TEST_F(InputKeysTest, KeyboardModeWithoutAStoredOneIsLegacy) {
  control::script("session_get_keyboard_mode", Answer{nullptr});
  run(input->updateKeyboardMode());
  EXPECT_EQ(input->keyboardMode, "legacy");
  control::script("session_get_keyboard_mode", Answer{"map"});
  run(input->updateKeyboardMode());
  EXPECT_EQ(input->keyboardMode, "map");
}

// The flags of a raw key map to down and press: a first press gives true, false; a repeat gives
// false, true; a release gives false, false. The last event has usage 0, so only its logical key
// can lead to VK_NUMPAD0.
TEST_F(InputKeysTest, LegacyRawKeysGoByTableThenLabel) {
  input->keyboardMode = "legacy";
  input->handleRawKeyEvent(raw(true, false, 0x070037, '.', "."));   // full stop: no row in either table
  input->handleRawKeyEvent(raw(true, true, 0x070058, lk::kSidedPlane + 0x20D, "Numpad Enter"));
  input->handleRawKeyEvent(raw(false, false, 0x070058, lk::kSidedPlane + 0x20D, "Numpad Enter"));
  input->handleRawKeyEvent(raw(true, false, 0, lk::kSidedPlane + 0x230, "Numpad 0"));  // logical table
  EXPECT_EQ(settled("session_input_key"),
            (std::vector<nlohmann::json>{namedKey(".", true, false), namedKey("VK_ENTER", false, true),
                                         namedKey("VK_ENTER", false, false), namedKey("VK_NUMPAD0", true, false)}));
}

// In map mode the same A key differs only by its platform data, and a repeat again counts as down.
TEST_F(InputKeysTest, MapRawKeysCarryThePlatformCodes) {
  input->keyboardMode = "map";
  RawKeyEvent mac = raw(true, false, kUsageA, 'a', "a");
  mac.platform = models::MacKeyData{0};
  RawKeyEvent android = raw(false, false, kUsageA, 'a', "a");
  // 29 is passed on as it is, but 30 arrives as 38, that is 30 + 8.
  android.platform = models::AndroidKeyData{29, 30};
  // Without platform data both codes go out as -1, so a receiver can tell them from the Mac key's
  // real code 0.
  RawKeyEvent other = raw(true, true, kUsageA, 'a', "a");
  input->handleRawKeyEvent(mac);
  input->handleRawKeyEvent(android);
  input->handleRawKeyEvent(other);
  const std::string id = uuidText(session->sessionId);
  EXPECT_EQ(settled("session_handle_ui_raw_key_event"),
            (std::vector<nlohmann::json>{{id, "a", 0, 0, 0, true}, {id, "a", 29, 38, 0, false},
                                         {id, "a", -1, -1, 0, true}}));
}

// The flags and the raw slots part ways here: Control sets its flag but not slot 2, so only Alt is
// left to be sent again on entering.
TEST_F(InputKeysTest, RawModifiersAreRecordedInTheGroupHeldAndReplayedOnEnter) {
  input->keyboardMode = "legacy";
  RawKeyEvent altDown = raw(true, false, 0x0700E2, lk::altLeft, "Alt Left");
  altDown.altHeld = true;
  RawKeyEvent controlDown = raw(true, false, 0x0700E0, lk::controlLeft, "Control Left");
  controlDown.altHeld = controlDown.controlHeld = true;  // while Alt is held a Control key-down is not recorded
  input->handleRawKeyEvent(altDown);
  input->handleRawKeyEvent(controlDown);
  EXPECT_TRUE(input->alt);
  EXPECT_TRUE(input->ctrl);
  EXPECT_TRUE(input->toReleaseRawKeys.held(4));
  EXPECT_FALSE(input->toReleaseRawKeys.held(2));
  const size_t before = settled("session_input_key").size();
  // Entering works through the raw slots. One message more means that Control, which has no slot,
  // brings none.
  input->enterOrLeave(true);
  std::vector<nlohmann::json> sent = settled("session_input_key");
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back()[1], "VK_MENU");
  // Down and press both false make this a release of Alt, not a new press.
  EXPECT_EQ(sent.back()[2], false);
  EXPECT_EQ(sent.back()[3], false);
}

}  // namespace
}  // namespace session_test
