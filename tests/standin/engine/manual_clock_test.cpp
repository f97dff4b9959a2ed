/*
 * Checks timers, posted work and coroutine delays under a clock that moves only when a test
 * advances it. Callbacks record their name with the clock's time at that moment, so each
 * expectation covers both the order and the exact due time. The last test looks at installing the
 * clock: one can be active at a time, and real time returns once it is destroyed.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "qt_test_support.h"

using namespace std::chrono_literals;
using engine::ManualClock;

namespace {

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApp(); }
  ManualClock clock;
  QObject context;
  std::vector<std::string> fired;
  // Reads the clock when the callback runs, not when it is made, so the stamp is the firing time.
  auto note(std::string what) {
    return [this, what] { fired.push_back(what + "@" + std::to_string(clock.now().count())); };
  }
};

TEST_F(ManualClockTest, TimersFireAtTheirOwnTimesInOrder) {
  engine::singleShot(&context, 30ms, note("c"));
  engine::singleShot(&context, 10ms, note("a"));
  engine::singleShot(&context, 10ms, note("b"));
  engine::singleShot(&context, 31ms, note("late"));
  clock.advance(9ms);
  EXPECT_TRUE(fired.empty());
  // Brings the clock to exactly 30 ms. The timer due at 30 fires, the one due at 31 stays pending,
  // and the two due at 10 run in the order they were set, each stamped 10 although the step ends
  // at 30.
  clock.advance(21ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@10", "b@10", "c@30"}));
  EXPECT_EQ(clock.now(), 30ms);
  EXPECT_EQ(engine::clockNow(), 30ms);
  EXPECT_EQ(clock.pending(), 1u);
}

TEST_F(ManualClockTest, PeriodicTimerRunsEveryPeriodUntilCancelled) {
  auto timer = std::make_unique<engine::PeriodicTimer>(&context, 30ms, note("tick"));
  // Covers three full periods; the fourth run would be due at 120 ms.
  clock.advance(95ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"tick@30", "tick@60", "tick@90"}));
  timer.reset();
  clock.advance(100ms);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(ManualClockTest, PeriodicTimerCancelledFromItsOwnRunStops) {
  std::unique_ptr<engine::PeriodicTimer> timer;
  int runs = 0;
  // The callback refers to the pointer it is being stored in, which works because it first runs
  // during advance(), after the assignment.
  timer = std::make_unique<engine::PeriodicTimer>(&context, 10ms, [&] {
    if (++runs == 2) timer->cancel();
  });
  clock.advance(100ms);
  EXPECT_EQ(runs, 2);
}

TEST_F(ManualClockTest, TimerOfAGoneContextDoesNotFire) {
  auto owner = std::make_unique<QObject>();
  engine::singleShot(owner.get(), 5ms, note("gone"));
  engine::PeriodicTimer periodic(owner.get(), 5ms, note("gone-periodic"));
  owner.reset();
  // Neither kind of timer fires, though the PeriodicTimer object itself outlives its context.
  clock.advance(50ms);
  EXPECT_TRUE(fired.empty());
}

TEST_F(ManualClockTest, WorkStartedByATimerRunsWithinTheSameAdvance) {
  // A fired timer posts work that sets another timer; both land inside the one step.
  engine::singleShot(&context, 10ms, [&] {
    engine::post(&context, [&] { engine::singleShot(&context, 5ms, note("second")); });
  });
  // The first timer fires at 10 ms and the posted work sets the second for 15 ms. That stamp needs
  // the post to run before the clock moves on.
  clock.advance(20ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"second@15"}));
}

QCoro::Task<> sleeper(std::vector<std::string>& log, ManualClock& clock) {
  log.push_back("start@" + std::to_string(clock.now().count()));
  co_await engine::delay(250ms);
  log.push_back("woke@" + std::to_string(clock.now().count()));
  // A zero delay finishes within the same advance without moving the time, hence "again@250".
  co_await engine::delay(0ms);
  log.push_back("again@" + std::to_string(clock.now().count()));
}

TEST_F(ManualClockTest, DelayWaitsForTheClockNotForRealTime) {
  engine::spawn(sleeper(fired, clock));
  // Lets real time pass while the clock stands still; the sleeper must not wake.
  test_support::pumpFor(20ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"start@0"}));
  clock.advance(249ms);
  EXPECT_EQ(fired.size(), 1u);
  clock.advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"start@0", "woke@250", "again@250"}));
}

// A plain test without the fixture, whose own clock would already be installed.
TEST(ManualClockInstall, OnlyOneAtATimeAndRealTimeAfterwards) {
  test_support::ensureQtApp();
  {
    ManualClock clock;
    EXPECT_EQ(ManualClock::active(), &clock);
    EXPECT_THROW(ManualClock second, std::logic_error);
  }
  EXPECT_EQ(ManualClock::active(), nullptr);
  QObject context;
  bool ran = false;
  engine::singleShot(&context, 1ms, [&] { ran = true; });
  EXPECT_TRUE(test_support::pumpUntil([&] { return ran; }));
}

}  // namespace
