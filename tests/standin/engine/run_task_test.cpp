/*
 * Checks how the test helpers runTask and startTask report the end of a coroutine: by value, by
 * error, by its owner going away, or not within the wait. The tasks sleep on engine::delay, which
 * follows the fixture's manual clock, so nothing ends until a test or its wait function advances
 * that clock. Flags shared with the task show how far it got.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <stdexcept>

#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "qt_test_support.h"

using namespace std::chrono_literals;

namespace {

// Answers 42 after the time on the manual clock; notes in `finished` that it got there.
QCoro::Task<int> answerAfter(std::chrono::milliseconds time, std::shared_ptr<bool> finished) {
  co_await engine::delay(time);
  *finished = true;
  co_return 42;
}

QCoro::Task<> failAfter(std::chrono::milliseconds time) {
  co_await engine::delay(time);
  throw std::runtime_error("no answer");
}

QCoro::Task<> touchOwnerAfter(QObject* owner, std::chrono::milliseconds time, std::shared_ptr<bool> touched) {
  // The guard is taken while the owner still lives; awaiting through it ends the coroutine at this
  // point if the owner has gone, so the flag stays false.
  auto alive = engine::guard(owner);
  co_await alive(engine::delay(time));
  *touched = true;
}

class RunTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApp(); }
  engine::ManualClock clock;
  std::shared_ptr<bool> finished = std::make_shared<bool>(false);
  // A wait that moves the manual clock on as it pumps.
  test_support::Wait advancing = [this](const std::function<bool()>& done) {
    // Each look at the condition adds 10 ms, so a delay of 30 ms is due after about three looks.
    return test_support::pumpUntil([&] {
      clock.advance(10ms);
      return done();
    });
  };
};

TEST_F(RunTaskTest, AnswersTheValueOfATaskThatEndsWithinTheWait) {
  EXPECT_EQ(test_support::runTask(answerAfter(30ms, finished), advancing), 42);
  EXPECT_TRUE(*finished);
}

TEST_F(RunTaskTest, ThrowsTheErrorATaskEndsBy) {
  EXPECT_THROW(test_support::runTask(failAfter(30ms), advancing), std::runtime_error);
}

TEST_F(RunTaskTest, AnOwnerGoingEndsTheTaskQuietly) {
  auto owner = std::make_unique<QObject>();
  auto touched = std::make_shared<bool>(false);
  auto state = test_support::startTask(touchOwnerAfter(owner.get(), 30ms, touched));
  // The owner goes while the task is still waiting, and only then does the delay come due.
  owner.reset();
  clock.advance(30ms);
  EXPECT_TRUE(state->ended);
  EXPECT_FALSE(state->error);
  EXPECT_TRUE(state->ownerGone);
  EXPECT_FALSE(*touched);
}

// The task's value lands in state it co-owns: the frame that waited for it is long gone by then.
std::optional<int> waitBriefly(std::shared_ptr<bool> finished) {
  return test_support::runTask(answerAfter(1000ms, std::move(finished)), 20ms);
}

TEST_F(RunTaskTest, ATaskThatOutlivesTheWaitFailsTheTestAndEndsLaterIntoItsOwnState) {
  std::optional<int> answer;
  // The expected failure is caught here, so it does not count against this test. The clock stands
  // still during the 20 ms wait, so the task cannot end in it.
  EXPECT_NONFATAL_FAILURE(answer = waitBriefly(finished), "the task did not end within the wait");
  EXPECT_FALSE(answer);
  EXPECT_FALSE(*finished);
  clock.advance(1000ms);
  EXPECT_TRUE(*finished);
}

}  // namespace
