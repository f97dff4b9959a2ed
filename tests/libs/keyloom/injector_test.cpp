/*
 * Checks how characters and named keys become macOS key codes, how key events are flagged when
 * posted, and how a new injector picks its double-click interval. Character lookup combines a
 * fixed US table with the current keyboard layout, whose data the injector caches by input source
 * id. Input sources, the simulated machine and the double-click setting are process-wide, so tests
 * that change them must put them back or reset them before relying on them.
 */
#include "macos/injector.h"

#include <gtest/gtest.h>

#include "macos/coregraphics/simulated_machine.h"

namespace {

namespace cg = ::macos::cg;
namespace carbon = ::macos::carbon;
using namespace keyloom;

// AZERTY: "a" on the US "q" key (0x0C), "q" on the US "a" key (0x00), "1" on no key of its own.
carbon::InputSourceRef french() {
  // The layout maps a key code to the text that key types. Text is UTF-16, so the emoji on 0x21
  // takes two code units and tests that surrogate pairs are joined before the comparison.
  auto layout = std::make_shared<carbon::KeyLayout>();
  layout->keys[0x0C] = u"a";
  layout->keys[0x00] = u"q";
  layout->keys[0x12] = u"&";
  layout->keys[0x20] = u"u";
  layout->keys[0x50] = u"u";  // a second key with the same character
  layout->keys[0x21] = u"\U0001F600";
  return std::make_shared<carbon::InputSource>(carbon::InputSource{"com.apple.keylayout.French", layout});
}

class InjectorTest : public ::testing::Test {
 protected:
  // Clears the sources even after a failed assertion. A French layout left behind would make a
  // later lookup of "q" give 0x00 where the US table gives 0x0C.
  void TearDown() override { carbon::set_current_input_sources(nullptr, nullptr, nullptr); }
};

TEST_F(InjectorTest, FixedUsTableWithoutALayout) {
  Injector injector = new_injector();
  EXPECT_EQ(keyboard_layout_map(injector, U'a'), 0x00);
  EXPECT_EQ(keyboard_layout_map(injector, U'z'), 0x06);
  EXPECT_EQ(keyboard_layout_map(injector, U'\''), 0x27);
  EXPECT_EQ(keyboard_layout_map(injector, U'`'), 0x32);
  // The US table holds unshifted characters, so "A", "&" and "{" have no key code here although
  // shifted keys type them.
  EXPECT_EQ(keyboard_layout_map(injector, U'A'), kNoKeyCode);
  EXPECT_EQ(keyboard_layout_map(injector, U'&'), kNoKeyCode);
  EXPECT_EQ(keyboard_layout_map(injector, U'{'), kNoKeyCode);
}

TEST_F(InjectorTest, CurrentLayoutWinsForCharactersButNotForDigitsAndPunctuation) {
  carbon::set_current_input_sources(nullptr, french(), nullptr);
  Injector injector = new_injector();
  EXPECT_EQ(keyboard_layout_map(injector, U'a'), 0x0C);
  EXPECT_EQ(keyboard_layout_map(injector, U'q'), 0x00);
  // "1" and "-" come from the US table even with a layout set. "&" is not in that table, so the
  // layout supplies it, and both "1" and "&" end up on key 0x12.
  EXPECT_EQ(keyboard_layout_map(injector, U'1'), 0x12);
  EXPECT_EQ(keyboard_layout_map(injector, U'-'), 0x1B);
  EXPECT_EQ(keyboard_layout_map(injector, U'&'), 0x12);
  EXPECT_EQ(keyboard_layout_map(injector, U'u'), 0x50);  // the higher key code wins
  EXPECT_EQ(keyboard_layout_map(injector, U'\U0001F600'), 0x21);
  EXPECT_EQ(keyboard_layout_map(injector, U'z'), 0x06);  // not in the layout: US table
  // Eight lookups leave a single entry: the layout is cached under its source id, and a character
  // missing from the layout adds nothing.
  ASSERT_EQ(injector.layout_cache.size(), 1u);
  EXPECT_TRUE(injector.layout_cache.contains("com.apple.keylayout.French"));
}

TEST_F(InjectorTest, SourceWithoutIdFallsBackToTheUsTable) {
  auto source = std::make_shared<carbon::InputSource>(*french());
  // The cache is keyed by id, so a source without one is not used at all: "a" gives the US 0x00,
  // not the 0x0C of its layout.
  source->id.reset();
  carbon::set_current_input_sources(source, nullptr, nullptr);
  Injector injector = new_injector();
  EXPECT_EQ(keyboard_layout_map(injector, U'a'), 0x00);
  EXPECT_TRUE(injector.layout_cache.empty());
}

TEST_F(InjectorTest, PostedKeyEventsCarryTheInjectedMarkAndFlagRules) {
  auto& machine = cg::SimulatedMachine::instance();
  // The machine is a shared singleton, and the count of four below holds only if earlier posts are
  // gone.
  machine.reset();
  auto source = cg::create_event_source(cg::SourceState::CombinedSession);
  // Events start with the flags of their source, so this nonzero value shows whether posting kept,
  // cleared or replaced them.
  source->flags = 0x80000;

  // The arguments are the flags to set, whether to leave the event's flags alone, the event, and
  // the key code that selects the special cases. The last two posts differ only in the second
  // argument: true keeps 0x80000, false replaces it with 0x20000.
  post_keyboard_event(0, false, cg::create_keyboard_event(source.get(), 0x67, false), 0x67);
  post_keyboard_event(0, false, cg::create_keyboard_event(source.get(), 0x6D, false), 0x6D);
  post_keyboard_event(0x20000, true, cg::create_keyboard_event(source.get(), 0x00, true), 0x00);
  post_keyboard_event(0x20000, false, cg::create_keyboard_event(source.get(), 0x00, true), 0x00);

  auto posted = machine.posted_events();
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0].event.flags, 0x80000u);  // F11 with no flags keeps its source's flags
  EXPECT_EQ(posted[1].event.flags, 0u);        // F10 with no flags clears them
  EXPECT_EQ(posted[2].event.flags, 0x80000u);  // leave-flags keeps them
  EXPECT_EQ(posted[3].event.flags, 0x20000u);
  for (const auto& p : posted) {
    EXPECT_EQ(p.location, cg::TapLocation::Hid);
    EXPECT_EQ(cg::event_integer_field(p.event, cg::kFieldSourceUserData), 100);
  }
}

}  // namespace

#include "macos/key_codes.h"

namespace {

using libkestrio::ipc::KeyboardKey;
using libkestrio::ipc::KeyboardKeyName;

TEST(KeyCodes, NamedKeysLayoutKeysAndRawCodes) {
  Injector injector = new_injector();
  struct Case { KeyboardKeyName name; KeyCode code; };
  // Numpad codes cannot be computed from the digit: 0x52 + 7 gives the 0x59 of Numpad7, but 0x52 +
  // 9 gives 0x5B while Numpad9 is 0x5C. Keys without a macOS counterpart give kNoKeyCode.
  const Case cases[] = {
      {KeyboardKeyName::Alt, 0x3A},      {KeyboardKeyName::Option, 0x3A},
      {KeyboardKeyName::Windows, 0x37},  {KeyboardKeyName::RWin, 0x36},
      {KeyboardKeyName::RightAlt, 0x3D}, {KeyboardKeyName::F1, 0x7A},
      {KeyboardKeyName::F10, 0x6D},      {KeyboardKeyName::F12, 0x6F},
      {KeyboardKeyName::Numpad0, 0x52},  {KeyboardKeyName::Numpad7, 0x59},
      {KeyboardKeyName::Numpad9, 0x5C},  {KeyboardKeyName::NumLock, 0x47},
      {KeyboardKeyName::Equals, 0x51},   {KeyboardKeyName::NumpadEnter, 0x4C},
      {KeyboardKeyName::Insert, kNoKeyCode}, {KeyboardKeyName::Apps, kNoKeyCode},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_to_keycode(injector, KeyboardKey::named(c.name)), c.code)
        << static_cast<int>(c.name);
  // A layout key goes through the character lookup, here the US table because no input source is
  // set. A raw code passes through unchanged.
  EXPECT_EQ(key_to_keycode(injector, KeyboardKey::layout(U'q')), 0x0C);
  EXPECT_EQ(key_to_keycode(injector, KeyboardKey::raw(0x1234)), 0x1234);
}

}  // namespace

#include "macos/foundation/ns_event.h"

namespace {

TEST(NewInjector, TakesTheSystemDoubleClickIntervalWhenThereIsOne) {
  ::macos::foundation::set_ns_event_double_click_interval(std::nullopt);
  // A missing interval and a zero one both fall back to 500 ms. Other values are converted from
  // seconds, so 0.35 becomes 350, and 1e12 seconds is clamped to the largest 32-bit value instead
  // of wrapping.
  EXPECT_EQ(new_injector().double_click_interval_ms, 500u);
  ::macos::foundation::set_ns_event_double_click_interval(0.0);
  EXPECT_EQ(new_injector().double_click_interval_ms, 500u);
  ::macos::foundation::set_ns_event_double_click_interval(0.35);
  EXPECT_EQ(new_injector().double_click_interval_ms, 350u);
  ::macos::foundation::set_ns_event_double_click_interval(1e12);
  EXPECT_EQ(new_injector().double_click_interval_ms, 4294967295u);
  ::macos::foundation::set_ns_event_double_click_interval(std::nullopt);
  EXPECT_TRUE(new_injector().event_source);
}

}  // namespace
