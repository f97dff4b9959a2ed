// The soft keyboard's field edits as keys and text of the session.
#include "models/global_ffi.h"
#include "engine/engine.h"
#include "mobile/pages/remote_page.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using remote_page::initText;
using remote_page::RemotePageState;
using SoftKeyboardTest = ShellTest;

struct Recorded {
  std::vector<std::string> sent;  // "key:<name>" or "text:<text>"
  int arms = 0;
  bool enabled = true;
};

// The callbacks hold a reference to r, so it must outlive the target and any state built from it.
remote_page::SoftKeyboardTarget recording(Recorded& r) {
  remote_page::SoftKeyboardTarget t;
  t.keyboardEnabled = [&r] { return r.enabled; };
  t.setKeyboardEnabled = [&r](bool on) { r.enabled = on; };
  t.inputKey = [&r](const std::string& name) { r.sent.push_back("key:" + name); };
  t.inputString = [&r](const std::string& text) { r.sent.push_back("text:" + text); };
  t.askPlatform = [&r] { ++r.arms; };
  t.requestFocus = [] {};
  return t;
}

TEST_F(SoftKeyboardTest, SoftKeyboardEditsBecomeKeysAndText) {
  auto engine = boundEngine();
  const QString armed = initText();
  struct Case {
    const char* name;
    QString typed;  // the field's text after the edit, starting from the armed field
    std::vector<std::string> sent;
    bool rearmed;
    bool keyboardOn = true;
  };
  // The edit is compared with the armed text. One added character becomes a key, and several
  // become text. Three deletions still make a single VK_BACK. A field reduced to "x" is sent as
  // text rather than a key. Bracket pairs are sent as text too, but they also arm the field again.
  const std::vector<Case> cases = {
      {"one letter", armed + "a", {"key:a"}, false},
      {"space", armed + " ", {"key:VK_SPACE"}, false},
      {"line feed", armed + "\n", {"key:VK_RETURN"}, false},
      {"three deletions", armed.left(armed.size() - 3), {"key:VK_BACK"}, false},
      {"a pasted word", armed + "hello", {"text:hello"}, false},
      {"the sentinel replaced by one letter", "x", {"text:x"}, false},
      {"a bracket pair", armed + "()", {"text:()"}, true},
      {"a pair of full-width brackets", armed + QString::fromUtf8("\uFF08\uFF09"), {"text:\uFF08\uFF09"}, true},
      {"two letters", armed + "ab", {"text:ab"}, false},
      {"keyboard flag off", armed + "a", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    RemotePageState state(engine->engine(), recording(r));
    state.openKeyboardUnlocked();
    ASSERT_EQ(state.fieldText.get(), armed);
    EXPECT_EQ(state.lastText().size(), 1024);
    // Opening the keyboard may already have asked the platform, so the count is cleared and what
    // is counted below comes from the edit alone.
    r.arms = 0;
    r.enabled = c.keyboardOn;
    state.handleSoftKeyboardInput(c.typed);
    EXPECT_EQ(r.sent, c.sent);
    EXPECT_EQ(r.arms == 1, c.rearmed);
    if (c.rearmed) EXPECT_EQ(state.lastText(), armed) << "armed again with the sentinel";
    // Without a new arming the typed text becomes the base that the next edit is compared with.
    if (!c.rearmed && c.keyboardOn) EXPECT_EQ(state.lastText(), c.typed);
  }
}

TEST_F(SoftKeyboardTest, ArmingHidesTheFieldForOneStep) {
  auto engine = boundEngine();
  Recorded r;
  r.enabled = false;
  bool focused = false;
  auto target = recording(r);
  // The recording target ignores focus requests, so this test puts its own callback in before the
  // state receives the target.
  target.requestFocus = [&] { focused = true; };
  RemotePageState state(engine->engine(), target);
  state.openKeyboardUnlocked();
  EXPECT_TRUE(r.enabled) << "arming switches the keyboard input on";
  // Hiding happens within the call, while showing the field again and focusing it need the event
  // loop to run.
  EXPECT_FALSE(state.fieldVisible.get());
  ASSERT_TRUE(test_support::pumpUntil([&] { return state.fieldVisible.get(); }));
  EXPECT_TRUE(test_support::pumpUntil([&] { return focused; }));
}

TEST_F(SoftKeyboardTest, SoftKeyboardReachesTheWindowWideSession) {
  auto engine = boundEngine();
  models::initGlobalFFI(engine->engine());
  RemotePageState state(engine->engine(), remote_page::globalSessionTarget(engine->engine()));
  state.openKeyboardUnlocked();
  state.handleSoftKeyboardInput(initText() + "q");
  // The earlier edit left the armed text plus "q" as the base, so this one adds five characters
  // and "werty" goes out as text. The single "q" before it went out as a key.
  state.handleSoftKeyboardInput(initText() + "qwerty");
  ASSERT_TRUE(test_support::pumpUntil([] { return !control::callsOf("session_input_string").empty(); }));
  ASSERT_TRUE(test_support::pumpUntil([] { return !control::callsOf("session_input_key").empty(); }));
  EXPECT_EQ(control::callsOf("session_input_key")[0].values()[1], "q");
  EXPECT_EQ(control::callsOf("session_input_string")[0].values()[1], "werty");
}

}  // namespace
}  // namespace shell_test
