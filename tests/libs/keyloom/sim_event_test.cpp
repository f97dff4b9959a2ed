/*
 * Checks the translation of simulated input requests into CoreGraphics events. A key is first
 * turned into a key code; the event is then built from that code and an event source, whose flags
 * it inherits. A request that cannot be expressed gives no event, which the tests treat as a
 * normal result. Pointer position and source refusal live in the shared simulated machine, so the
 * test that uses them resets it at both ends.
 */
#include "macos/sim_event.h"

#include <gtest/gtest.h>

#include "macos/coregraphics/simulated_machine.h"

namespace {

namespace cg = ::macos::cg;
using namespace keyloom::macos;

cg::SourceRef source(std::uint64_t flags = 0) {
  auto s = cg::create_event_source(cg::SourceState::CombinedSession);
  s->flags = flags;
  return s;
}

SimKey member(std::uint16_t m) { return SimKey{m}; }

TEST(SimKeyCodes, MembersMapThroughTheTable) {
  struct Case { std::uint16_t member; std::optional<std::uint16_t> code; };
  // The numbering has gaps, often right beside mapped members, as with 21 and 22 or 46 and 47. A
  // gap must give nullopt rather than 0, because 0 is itself a valid key code.
  const Case cases[] = {
      {0, 0x3A},  {9, 0x35},   {10, 0x7A}, {21, 0x5A},  {22, std::nullopt}, {26, 0x78},
      {33, 0x65}, {46, 0x7E},  {47, std::nullopt}, {52, 0x12}, {61, 0x1D}, {64, 0x0C},
      {75, 0x1E}, {87, 0x2A},  {91, std::nullopt}, {92, 0x06}, {101, 0x2C}, {110, 0x5F},
      {111, 0x52}, {120, 0x5C}, {125, 0x66}, {126, std::nullopt}, {129, 0x3F}, {130, 0x6E},
      {131, std::nullopt}, {144, std::nullopt}, {146, std::nullopt}, {200, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(macos_keycode_for_key(member(c.member)), c.code) << c.member;
  // A directly given code keeps only its low 16 bits: 0x12345 becomes 0x2345.
  EXPECT_EQ(macos_keycode_for_key(SimKey{SimKey::kKeyCode, 0x12345}), 0x2345);
}

TEST(SimEvents, KeysUseTheirCodeAndRawKeysOnlyOfKindFour) {
  auto down = create_sim_event(SimKeyDown{member(40)}, source());
  ASSERT_TRUE(down);
  EXPECT_EQ(down->type, cg::kKeyDown);
  EXPECT_EQ(down->key_code, 0x24);

  // For a raw key the third value is the kind and the fourth the code. The same code with kind 3
  // gives no event, and neither does a member without a key code.
  auto raw = create_sim_event(SimKeyUp{SimKey{SimKey::kRawKey, 0, 4, 0x38}}, source());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->key_code, 0x38);
  EXPECT_FALSE(create_sim_event(SimKeyDown{SimKey{SimKey::kRawKey, 0, 3, 0x38}}, source()));
  EXPECT_FALSE(create_sim_event(SimKeyDown{member(22)}, source()));
}

TEST(SimEvents, KeyUpDropsStickyModifierBits) {
  // With every low bit set in the source, the result shows exactly which bits the key-up mask lets
  // through. The masks differ in one byte: 0x7F drops 0x80, 0x5F also drops 0x20, and 0x3F drops
  // 0x80 and 0x40.
  const std::uint64_t all = 0xFFFFFFFF;
  struct Case { std::uint16_t member; std::uint64_t flags; };
  const Case cases[] = {
      {46, all & 0x5F0100},   // up arrow: numeric pad and secondary fn removed
      {102, all & 0x3F0100},  // help
      {10, all & 0x7F0100},   // F1
      {40, all},              // return keeps every flag
  };
  for (const auto& c : cases) {
    auto up = create_sim_event(SimKeyUp{member(c.member)}, source(all));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->flags, c.flags) << c.member;
  }
}

TEST(SimEvents, ButtonsAtThePointerMovesAndScrolls) {
  cg::SimulatedMachine::instance().reset();
  // Button requests carry no coordinates, so they take the pointer position set here; a move uses
  // its own.
  cg::SimulatedMachine::instance().set_pointer({12, 34});
  auto right = create_sim_event(SimButtonDown{1}, source());
  ASSERT_TRUE(right);
  EXPECT_EQ(right->type, cg::kRightMouseDown);
  EXPECT_EQ(right->location, (cg::Point{12, 34}));
  EXPECT_EQ(create_sim_event(SimButtonUp{0}, source())->type, cg::kLeftMouseUp);
  EXPECT_FALSE(create_sim_event(SimButtonDown{2}, source()));

  auto move = create_sim_event(SimMove{5.5, 6.5}, source());
  EXPECT_EQ(move->type, cg::kMouseMoved);
  EXPECT_EQ(move->location, (cg::Point{5.5, 6.5}));

  auto scroll = create_sim_event(SimScroll{-3, 7}, source());
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->wheel_count, 2u);
  // The wheel order is the reverse of the request: the second value goes to the first wheel.
  EXPECT_EQ(scroll->wheels[0], 7);
  EXPECT_EQ(scroll->wheels[1], -3);
  // Wheel values must fit a signed 32-bit integer: 2^31 is one too large, while -2^31 is just in
  // range.
  EXPECT_FALSE(create_sim_event(SimScroll{0, std::int64_t{1} << 31}, source()));
  EXPECT_TRUE(create_sim_event(SimScroll{0, -(std::int64_t{1} << 31)}, source()));

  cg::SimulatedMachine::instance().refuse_event_sources(true);
  // A left press was accepted above, so the refusal of event sources is what leaves this one
  // without an event. The reset then clears the shared state for later tests.
  EXPECT_FALSE(create_sim_event(SimButtonDown{0}, nullptr));
  cg::SimulatedMachine::instance().reset();
}

}  // namespace
