/*
 * Drives the record of held keys with a hand-moved clock and a hand-run main queue, then reads
 * back the key-ups that the simulated machine was sent. A test records keys, advances the clock,
 * asks for a release, runs the queue and only then looks at the posted events. The machine, the
 * clock hook, the queue and the simulation settings are process-wide, so the fixture sets them
 * anew before each test. Held keys are not cleared there, so a test has to leave none behind. The
 * close step changes the process for good and is therefore tried in a forked child.
 */
#include "server/input_release.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "macos/carbon/keyboard_layout.h"
#include "macos/coregraphics/simulated_machine.h"
#include "macos/dispatch/main_queue.h"
#include "support/child_process.h"
#include "support/log_capture.h"

namespace {

namespace cg = macos::cg;
using libkestrio::server::HeldKey;
using libkestrio::server::RawHeldKey;
using namespace std::chrono_literals;

// Shared by the whole process and never set back, so tests may rely on differences between two
// moments but not on the absolute value.
std::chrono::nanoseconds fake_now{1h};

class InputRelease : public ::testing::Test {
 protected:
  // Without simulation settings a raw key sends no key-up; a test that wants one has to set them
  // itself.
  void SetUp() override {
    machine().reset();
    queue = std::make_shared<macos::dispatch::ManualMainQueue>();
    macos::dispatch::install_main_queue(queue);
    libkestrio::server::set_uptime_clock([] { return fake_now; });
    libkestrio::server::set_simulation_settings(std::nullopt, nullptr);
  }
  static cg::SimulatedMachine& machine() { return cg::SimulatedMachine::instance(); }
  static HeldKey number(std::uint64_t n) { return {n}; }

  // Keeps the order of posting and drops whatever is not a key-up, so a comparison also checks the
  // order of release.
  std::vector<std::uint16_t> released_codes() {
    std::vector<std::uint16_t> codes;
    for (const auto& p : machine().posted_events())
      if (p.event.type == cg::kKeyUp) codes.push_back(p.event.key_code);
    return codes;
  }

  std::shared_ptr<macos::dispatch::ManualMainQueue> queue;
  norvane_test::LogCapture log;
};

// The limit is inclusive. Alt is recorded at T and Backspace at T+1 ms; at T+360000 ms Alt has
// been held for exactly 360000 ms and goes, while Backspace, at 359999 ms, stays until the clock
// moves one more millisecond.
TEST_F(InputRelease, PeriodicCheckReleasesOnlyKeysHeldSixMinutes) {
  libkestrio::server::record_held_key(number(1), true);  // Alt
  fake_now += 1ms;
  libkestrio::server::record_held_key(number(2), true);  // Backspace
  fake_now += 359999ms;
  libkestrio::server::release_held_keys(false);
  // Runs what waits on the manual queue, which nothing else does here, before the events are read.
  queue->run_ready();
  EXPECT_EQ(released_codes(), std::vector<std::uint16_t>{0x3A});
  EXPECT_EQ(libkestrio::server::held_key_count(), 1u);
  fake_now += 1ms;
  libkestrio::server::release_held_keys(false);
  queue->run_ready();
  EXPECT_EQ(released_codes(), (std::vector<std::uint16_t>{0x3A, 0x33}));
  EXPECT_EQ(libkestrio::server::held_key_count(), 0u);
  EXPECT_NE(log.text().find("Fixed Alt timeout"), std::string::npos);
}

TEST_F(InputRelease, KeyNumbersRawKeysAndUnknownNumbers) {
  auto layout = std::make_shared<macos::carbon::KeyLayout>();
  // The letter a sits on key code 0x0C, the Q position of a US keyboard, so the 0x0C expected
  // below can only come from looking in the current layout.
  layout->keys[0x0C] = std::u16string(u"a");  // the bare literal trips a false GCC 12 -Wrestrict
  macos::carbon::set_current_input_sources(
      std::make_shared<macos::carbon::InputSource>(macos::carbon::InputSource{"fr", layout}), nullptr, nullptr);

  // 9999 + 97 is 10096, the number for the character 'a'. Of the three, 45 gives 0x3A, 10096 gives
  // 0x0C and 80 gives no key-up.
  for (auto n : {std::uint64_t{45}, std::uint64_t{9999 + 97}, std::uint64_t{80}})
    libkestrio::server::record_held_key(number(n), true);
  libkestrio::server::record_held_key({RawHeldKey{4, 0x38}}, true);
  libkestrio::server::release_held_keys(false);
  // The first pass saw the keys at age zero and this one makes them 360000 ms old; both passes
  // together must yield a single key-up for each key.
  fake_now += 360000ms;
  libkestrio::server::release_held_keys(false);
  queue->run_ready();
  // Unset simulation settings: the raw key is only forgotten; number 80 sends nothing.
  auto codes = released_codes();
  // The order of release is not under test here.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x0C, 0x3A}));
  EXPECT_EQ(libkestrio::server::held_key_count(), 0u);
  EXPECT_NE(log.text().find("Fixed Layout('a') timeout"), std::string::npos);
  // SetUp does not reset the input sources, so the layout would otherwise reach later tests.
  macos::carbon::set_current_input_sources(nullptr, nullptr, nullptr);

  libkestrio::server::set_simulation_settings(cg::TapLocation::Session,
                                              cg::create_event_source(cg::SourceState::HidSystem));
  // The machine still holds the two earlier key-ups, so the three events expected below mean that
  // just one of these two raw keys sends something.
  libkestrio::server::record_held_key({RawHeldKey{4, 0x38}}, true);
  libkestrio::server::record_held_key({RawHeldKey{3, 0x38}}, true);
  fake_now += 360000ms;
  libkestrio::server::release_held_keys(false);
  queue->run_ready();
  auto posted = machine().posted_events();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted.back().location, cg::TapLocation::Session);
  EXPECT_EQ(posted.back().event.key_code, 0x38);
}

// Close runs once per process, so its whole story runs in a child of its own; the child's
// exit status says whether every expectation there held.
TEST_F(InputRelease, CloseReleasesEveryHeldKeyOnceBeforeReturning) {
  // The child inherits the fixture as SetUp left it; the parent only waits and judges the exit
  // status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child > 0) {
    EXPECT_EQ(norvane_test::wait_exit(child, 10s), 0) << "the close story failed in the child (see above)";
    return;
  }
  // Neither key has aged at all: closing ignores the six-minute limit.
  libkestrio::server::record_held_key(number(29), true);  // Shift, just pressed
  libkestrio::server::record_held_key(number(9999 + 'z'), true);
  libkestrio::server::fix_key_down_timeout_at_exit();
  // The key-ups were sent before the close step returned, without running the queue here.
  EXPECT_EQ(released_codes(), (std::vector<std::uint16_t>{0x38, 0x06}));
  for (const auto& p : machine().posted_events())
    EXPECT_EQ(cg::event_integer_field(p.event, cg::kFieldSourceUserData), 100);
  EXPECT_NE(log.text().find("fix_key_down_timeout_at_exit"), std::string::npos);

  // Emptied so that the empty text expected below proves the second close logs nothing. That call
  // also leaves the newly recorded key held and the count of key-ups at two.
  log.clear();
  libkestrio::server::record_held_key(number(1), true);
  libkestrio::server::fix_key_down_timeout_at_exit();
  queue->run_ready();
  EXPECT_EQ(released_codes().size(), 2u);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(libkestrio::server::held_key_count(), 1u);
  // Leaves at once, since returning would let the child go on with the test runner's remaining
  // work as a second copy of the parent.
  std::_Exit(HasFailure() ? 1 : 0);
}

}  // namespace
