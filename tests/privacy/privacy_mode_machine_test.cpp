/*
 * Drives the privacy mode switch against a simulated Mac with gamma tables, event taps,
 * reconfiguration callbacks and a main queue whose clock moves only when a test advances it.
 * Turning on installs a tap that drops local input, darkens the displays by zeroing their gamma
 * tables and starts listening for display changes; turning off undoes this. Results are read from
 * the simulator's state and from exact log lines. Simulator, queue and log belong to the process,
 * so each test first resets them and finally turns the mode off and lets queued work run out.
 */
#include "privacy/privacy_mode_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "macos/coregraphics/simulated_machine.h"
#include "macos/dispatch/main_queue.h"
#include "macos/foundation/ns_log.h"

namespace {

namespace cg = macos::cg;
using privacy::MacSetPrivacyMode;

// Stricter than the monitor, which still takes a sample of 0.01 as dark. An empty table also
// counts as zero.
bool all_zero(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float f) { return f == 0.0f; });
}

// Counts lines equal to the whole text, not lines containing it, since the log was cleared in
// SetUp.
int count_lines(const std::string& text) {
  auto lines = macos::foundation::logged_lines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class PrivacyModeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine().reset();
    machine().set_displays({cg::make_display(1, "UUID-1", 4), cg::make_display(2, "UUID-2", 4)});
    // A new queue for each test, so work left over from an earlier one cannot run here.
    queue = std::make_shared<macos::dispatch::ManualMainQueue>();
    macos::dispatch::install_main_queue(queue);
    macos::foundation::clear_logged_lines();
  }
  void TearDown() override {
    // The mode is kept outside the fixture, so a test that ends with it on would spoil the next.
    // Advancing by 10 seconds outlasts the monitor's 5 second period and lets its remaining ticks
    // finish.
    MacSetPrivacyMode(false);
    queue->advance(std::chrono::seconds(10));
  }
  static cg::SimulatedMachine& machine() { return cg::SimulatedMachine::instance(); }

  // Builds a key press that looks as if it came from the given source. A user_data of 0 leaves
  // that field alone, as with real hardware input; another value marks the event as injected.
  cg::EventRef local_key(cg::SourceState state, std::int64_t user_data = 0) {
    auto event = cg::create_keyboard_event(nullptr, 0x00, true);
    event->fields[cg::kFieldSourceStateId] = static_cast<std::int64_t>(state);
    if (user_data) event->fields[cg::kFieldSourceUserData] = user_data;
    return event;
  }

  std::shared_ptr<macos::dispatch::ManualMainQueue> queue;
};

TEST_F(PrivacyModeMachine, DarkensEveryDisplayAndRestoresTheSavedTablesOnTurnOff) {
  // Taken as a copy, because the tables of the live display change below.
  auto before = *machine().display(1);
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_TRUE(all_zero(machine().display(1)->red));
  EXPECT_TRUE(all_zero(machine().display(2)->blue));
  EXPECT_EQ(machine().active_tap_count(), 1u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 1u);

  ASSERT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(machine().display(1)->red, before.red);
  EXPECT_EQ(machine().display(1)->green, before.green);
  EXPECT_EQ(machine().active_tap_count(), 0u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 0u);
  EXPECT_EQ(machine().colorsync_restores(), 1);
}

// The second call in each direction reports success but adds no tap or callback and restores
// nothing again; otherwise one turn-off would no longer undo two turn-ons.
TEST_F(PrivacyModeMachine, TurningOnOrOffTwiceDoesNoWork) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().active_tap_count(), 1u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 1u);
  ASSERT_TRUE(MacSetPrivacyMode(false));
  ASSERT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(machine().colorsync_restores(), 1);
}

// Having nothing to darken is no failure: the mode still turns on and blocks input.
TEST_F(PrivacyModeMachine, WithoutDisplaysOnlyTheTapIsInstalled) {
  machine().set_displays({});
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().active_tap_count(), 1u);
}

// Without the tap, local input could not be blocked, so turning on fails with the displays
// untouched and no callback registered.
TEST_F(PrivacyModeMachine, RefusedTapLeavesTheScreensLit) {
  machine().refuse_event_taps(true);
  EXPECT_FALSE(MacSetPrivacyMode(true));
  EXPECT_FALSE(all_zero(machine().display(1)->red));
  EXPECT_EQ(machine().reconfiguration_callback_count(), 0u);
  EXPECT_EQ(count_lines("MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled."), 1);
}

// A display that cannot take a gamma table is logged and left out of the success count, so it does
// not make turning on fail. A display whose write fails does, as a later test shows.
TEST_F(PrivacyModeMachine, DisplayWithoutGammaCapacityStaysLitAndIsNotCounted) {
  auto flat = cg::make_display(2, "UUID-2", 4);
  flat.capacity = 0;
  machine().set_displays({cg::make_display(1, "UUID-1", 4), flat});
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_TRUE(all_zero(machine().display(1)->red));
  EXPECT_FALSE(all_zero(machine().display(2)->red));
  EXPECT_EQ(count_lines("MacSetPrivacyMode: Display 2 (UUID: UUID-2) has zero gamma table capacity, not supported"), 1);
}

TEST_F(PrivacyModeMachine, DisplayWithoutUuidUndoesEverything) {
  auto anonymous = cg::make_display(2, "", 4);
  // Removes the value itself; an empty string would still be a UUID.
  anonymous.uuid.reset();
  machine().set_displays({cg::make_display(1, "UUID-1", 4), anonymous});
  auto before = *machine().display(1);
  EXPECT_FALSE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().display(1)->red, before.red);
  EXPECT_EQ(machine().active_tap_count(), 0u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 0u);
  EXPECT_EQ(count_lines("MacSetPrivacyMode: Failed to get UUID for display 2, privacy mode requires all displays"), 1);
}

// Turning on is all or nothing: display 1 went dark, display 2 did not, so display 1 gets its
// saved table back and tap and callback are removed.
TEST_F(PrivacyModeMachine, FailedBlackoutOfTheSecondDisplayRestoresTheFirst) {
  auto stubborn = cg::make_display(2, "UUID-2", 4);
  stubborn.write_error = 1001;
  machine().set_displays({cg::make_display(1, "UUID-1", 4), stubborn});
  auto before = *machine().display(1);
  EXPECT_FALSE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().display(1)->red, before.red);
  EXPECT_EQ(machine().active_tap_count(), 0u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 0u);
  EXPECT_EQ(count_lines("MacSetPrivacyMode: Failed to blackout display (ID: 2, UUID: UUID-2, error: 1001)"), 1);
  EXPECT_EQ(count_lines("MacSetPrivacyMode: Failed to blackout all displays (1/2 succeeded)"), 1);
  // Writing display 2's saved table back fails too, so the ColorSync settings are the fallback.
  EXPECT_EQ(machine().colorsync_restores(), 1);
  // Still off: turning off has nothing to do.
  EXPECT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(machine().colorsync_restores(), 1);
}

// An event is dropped when it comes from the HID system and carries no user data. Injected keys,
// here marked with 100, other sources and modifier changes pass through.
TEST_F(PrivacyModeMachine, TapDropsLocalHardwareInputAndPassesInjectedAndOtherInput) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().deliver_local_event(local_key(cg::SourceState::HidSystem)), nullptr);
  EXPECT_NE(machine().deliver_local_event(local_key(cg::SourceState::HidSystem, 100)), nullptr);
  EXPECT_NE(machine().deliver_local_event(local_key(cg::SourceState::CombinedSession)), nullptr);

  auto flags_changed = local_key(cg::SourceState::HidSystem);
  flags_changed->type = cg::kFlagsChanged;
  EXPECT_NE(machine().deliver_local_event(std::move(flags_changed)), nullptr);

  // The same event that was dropped above passes once the mode is off.
  ASSERT_TRUE(MacSetPrivacyMode(false));
  EXPECT_NE(machine().deliver_local_event(local_key(cg::SourceState::HidSystem)), nullptr);
}

TEST_F(PrivacyModeMachine, TapDisabledBySystemIsReenabledAndTheNoticePasses) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  EXPECT_EQ(machine().disable_taps(cg::kTapDisabledByTimeout), 1u);
  EXPECT_EQ(machine().active_tap_count(), 1u);
  EXPECT_EQ(machine().disable_taps(cg::kTapDisabledByUserInput), 1u);
  EXPECT_EQ(machine().active_tap_count(), 1u);
  EXPECT_EQ(count_lines("EventTap was disabled by timeout, re-enabling"), 1);
  EXPECT_EQ(count_lines("EventTap was disabled by user input, re-enabling"), 1);
  // The tap is more than listed as active: it still drops local input after being disabled twice.
  EXPECT_EQ(machine().deliver_local_event(local_key(cg::SourceState::HidSystem)), nullptr);
}

// The second notice arrives while a shutdown is already waiting and must not queue another.
// Nothing is undone inside the callback: display 1 is still dark until the queue runs, and only
// then are tap and callback removed.
TEST_F(PrivacyModeMachine, AddedDisplayWithoutUuidRequestsOneDeferredShutdown) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  auto anonymous = cg::make_display(3, "", 4);
  anonymous.uuid.reset();
  machine().add_display(anonymous);
  machine().announce_reconfiguration(3, cg::kAddFlag);
  machine().announce_reconfiguration(3, cg::kAddFlag);
  EXPECT_EQ(count_lines("Privacy mode shutdown requested: Failed to get UUID for newly added display"), 1);
  EXPECT_TRUE(all_zero(machine().display(1)->red));

  queue->run_ready();
  EXPECT_EQ(count_lines("Executing deferred privacy mode shutdown"), 1);
  EXPECT_FALSE(all_zero(machine().display(1)->red));
  EXPECT_EQ(machine().active_tap_count(), 0u);
  EXPECT_EQ(machine().reconfiguration_callback_count(), 0u);
}

TEST_F(PrivacyModeMachine, AddedDisplayIsDarkenedAndRestoredLater) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  auto added = cg::make_display(3, "UUID-3", 4);
  auto before = added;
  // The display arrives after the mode was turned on, so its table has to be saved when the notice
  // comes, or there would be nothing to restore at the end.
  machine().add_display(added);
  machine().announce_reconfiguration(3, cg::kBeginConfigurationFlag | cg::kAddFlag);
  EXPECT_FALSE(all_zero(machine().display(3)->red));  // the begin notice is ignored
  machine().announce_reconfiguration(3, cg::kAddFlag);
  EXPECT_TRUE(all_zero(machine().display(3)->red));
  EXPECT_EQ(count_lines("Starting blackout monitor: after new display added"), 1);
  ASSERT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(machine().display(3)->red, before.red);
}

TEST_F(PrivacyModeMachine, MonitorRedarkensRestoredGammaAndRunsFiveSecondsAfterTheLatestChange) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  // The first period would end at 5000 ms. The second change comes at 3000 ms and moves the end to
  // 8000 ms.
  machine().announce_reconfiguration(1, cg::kSetModeFlag);
  queue->advance(std::chrono::milliseconds(3000));
  machine().announce_reconfiguration(1, cg::kSetModeFlag);
  EXPECT_EQ(count_lines("Starting blackout monitor: after display mode change"), 2);

  // A sample of exactly 0.01 is still dark; the system restoring the ramp is undone.
  machine().with_display(2, [](cg::SimulatedDisplay& d) { d.red[1] = 0.01f; });
  queue->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(count_lines("Gamma was restored by system, reapplying blackout"), 0);
  machine().with_display(2, [](cg::SimulatedDisplay& d) { d.green[3] = 0.5f; });
  queue->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(count_lines("Gamma was restored by system, reapplying blackout"), 1);
  EXPECT_TRUE(all_zero(machine().display(2)->green));

  // The clock goes from 3400 to 7400 ms, past the first end but not the second; the next step to
  // 8400 ms crosses it.
  queue->advance(std::chrono::milliseconds(4000));
  EXPECT_EQ(count_lines("Blackout monitoring period ended"), 0);
  queue->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(count_lines("Blackout monitoring period ended"), 1);
  // No tick is left behind, so the two changes did not leave two monitors running.
  EXPECT_EQ(queue->pending(), 0u);
}

// Turning off still succeeds, because a saved table whose display is gone is logged and passed
// over.
TEST_F(PrivacyModeMachine, RestoreSkipsADisplayThatWentOffline) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  machine().remove_display(2);
  EXPECT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(count_lines("Display with UUID UUID-2 no longer online, skipping gamma restore"), 1);
}

TEST_F(PrivacyModeMachine, CallerOffTheMainThreadDoesNotBlockMainQueueWork) {
  ASSERT_TRUE(MacSetPrivacyMode(true));
  machine().announce_reconfiguration(1, cg::kRemoveFlag);  // a monitor tick is queued
  ASSERT_TRUE(MacSetPrivacyMode(false));

  std::atomic<bool> done = false, answer = false;
  // Turning on needs a step on the main thread, so this caller has to wait for the queue. If it
  // held the privacy lock while waiting, the stale tick would block on that lock and neither side
  // could go on.
  std::thread other([&] {
    answer = MacSetPrivacyMode(true);
    done = true;
  });
  // The main thread runs the stale monitor tick, which takes the privacy lock, and the tap step.
  queue->advance(std::chrono::milliseconds(200));
  // Keeps serving the queue until the other thread reports back. Joining before that would block
  // the one thread able to run the step it waits for.
  queue->run_until([&] { return done.load(); }, std::chrono::milliseconds(5000));
  other.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(machine().active_tap_count(), 1u);
}

}  // namespace
