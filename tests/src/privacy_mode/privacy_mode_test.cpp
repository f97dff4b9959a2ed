/*
 * Exercises who may turn privacy mode on and off, against a simulated display machine. Each test
 * acts through the free functions or with_current_impl, then checks two things that must agree:
 * the recorded owner and whether the simulated screen is dark. Ownership outlives a single test,
 * so the fixture resets the machine before each one and releases the mode after it.
 */
#include "privacy_mode/privacy_mode.h"

#include <gtest/gtest.h>

#include <memory>

#include "macos/coregraphics/simulated_machine.h"
#include "macos/dispatch/main_queue.h"
#include "privacy/privacy_mode_machine.h"
#include "privacy_mode/mac_privacy_mode.h"
#include "support/temp_dir.h"

namespace {

namespace cg = macos::cg;
using privacy_mode::ConnId;
using privacy_mode::PrivacyModeImpl;
using privacy_mode::PrivacyModeState;
using privacy_mode::Result;

// Dark means that the red table of display 1 holds nothing but zeros. A missing display counts as
// not dark.
bool screens_dark() {
  auto d = cg::SimulatedMachine::instance().display(1);
  return d && std::all_of(d->red.begin(), d->red.end(), [](float f) { return f == 0.0f; });
}

// The result stays -1 if the callback never runs, which keeps that case apart from 0, the id that
// stands for no owner.
ConnId owner() {
  ConnId id = -1;
  privacy_mode::with_current_impl([&](PrivacyModeImpl& impl) { id = impl.owner_conn_id(); });
  return id;
}

Result turn_on(ConnId id) {
  Result r;
  privacy_mode::with_current_impl([&](PrivacyModeImpl& impl) { r = impl.turn_on(id); });
  return r;
}

// A plain Result converts to the optional, so this serves both turn_on and turn_off. A failed
// ASSERT_TRUE leaves only this helper; the calling test carries on.
void expect_error(const std::optional<Result>& r, const char* text) {
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->value);
  EXPECT_EQ(r->error, text);
}

class PrivacyModeRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { home_ = std::make_unique<norvane_test::TempHome>("privacy_mode_test"); }
  static void TearDownTestSuite() { home_.reset(); }
  void SetUp() override {
    cg::SimulatedMachine::instance().reset();
    macos::dispatch::install_main_queue(std::make_shared<macos::dispatch::ManualMainQueue>());
  }
  // Id 0 turns the mode off whoever owns it. Without this, connection 5 would still be the owner
  // when the next test starts.
  void TearDown() override { privacy_mode::turn_off(0, std::nullopt); }

  static inline std::unique_ptr<norvane_test::TempHome> home_;
};

TEST_F(PrivacyModeRegistry, OwnerTurnsOnOnceAndOthersAreRefused) {
  ASSERT_EQ(turn_on(5).value, true);
  EXPECT_TRUE(screens_dark());
  EXPECT_EQ(owner(), 5);

  expect_error(turn_on(6), privacy_mode::kOccupiedError);
  // A second turn-on by the owner makes no machine call: the screens lit behind its back stay lit.
  privacy::MacSetPrivacyMode(false);
  ASSERT_EQ(turn_on(5).value, true);
  EXPECT_FALSE(screens_dark());
}

TEST_F(PrivacyModeRegistry, TurnOffHonoursOwnership) {
  ASSERT_EQ(turn_on(5).value, true);
  expect_error(privacy_mode::turn_off(7, std::nullopt), privacy_mode::kNotOwnerError);
  EXPECT_TRUE(screens_dark());
  EXPECT_EQ(owner(), 5);

  // Connection 5 owns the mode, yet id 0 is not refused as 7 was above.
  auto off = privacy_mode::turn_off(0, PrivacyModeState::OffByPeer);
  ASSERT_TRUE(off && off->value);
  EXPECT_FALSE(screens_dark());
  EXPECT_EQ(owner(), 0);

  off = privacy_mode::turn_off(7, std::nullopt);  // nobody owns it: the machine answers true
  ASSERT_TRUE(off && off->value);
  EXPECT_EQ(owner(), 0);
}

TEST_F(PrivacyModeRegistry, FailedMachineTurnOnLeavesItUnowned) {
  // The refusal makes the machine's part of turning on fail; recording 5 as owner anyway would
  // lock out other connections while nothing is dark.
  cg::SimulatedMachine::instance().refuse_event_taps(true);
  expect_error(turn_on(5), privacy_mode::kTurnOnError);
  EXPECT_EQ(owner(), 0);
}

TEST_F(PrivacyModeRegistry, ChecksMakeNoMachineCall) {
  Result on, off;
  privacy_mode::with_current_impl([&](PrivacyModeImpl& impl) { on = impl.check_turn_on(5); });
  // False without an error means that the mode is free to take but not yet on; with an owner
  // present, the same check from connection 6 gives an error.
  EXPECT_EQ(on.value, false);
  ASSERT_EQ(turn_on(5).value, true);
  privacy_mode::with_current_impl([&](PrivacyModeImpl& impl) {
    on = impl.check_turn_on(6);
    off = impl.check_turn_off(6);
  });
  expect_error(on, privacy_mode::kOccupiedError);
  expect_error(off, privacy_mode::kNotOwnerError);
  EXPECT_TRUE(screens_dark());
}

TEST_F(PrivacyModeRegistry, SwitchingToTheSameOrAnUnknownKeyChangesNothing) {
  ASSERT_EQ(turn_on(5).value, true);
  // A switch that went through would give up the current owner, so owner 5 and dark screens show
  // that both calls were ignored.
  privacy_mode::switch_impl(privacy_mode::kMacosImplKey);
  privacy_mode::switch_impl("privacy_mode_impl_elsewhere");
  EXPECT_EQ(owner(), 5);
  EXPECT_TRUE(screens_dark());
  std::string key;
  privacy_mode::with_current_impl([&](PrivacyModeImpl& impl) { key = impl.impl_key(); });
  EXPECT_EQ(key, privacy_mode::kMacosImplKey);
}

}  // namespace
