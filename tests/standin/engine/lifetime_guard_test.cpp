/*
 * Checks that a guarded coroutine stops at its wait once something it depends on is gone. Each
 * coroutine builds a guard from its owners and passes what it awaits through it; the test destroys
 * an owner during the wait and then lets the wait finish. Steps recorded in a Trace show how far
 * the coroutine came. Most waits run on a manual clock, so they finish only when the test advances
 * it. Widgets, the window, weakly held models, Qt timers and awaitables that cannot be moved are
 * covered in turn.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotimer.h>

#include "engine/callback_awaiter.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "qt_test_support.h"

using namespace std::chrono_literals;

namespace {

// What a coroutine reached, and whether its frame's locals were destroyed.
struct Trace {
  std::vector<std::string> steps;
  bool localsDestroyed = false;
};

// Sits in a coroutine frame and reports its own destruction, which shows that the frame was
// unwound and not left suspended. The Trace has to outlive the frame.
struct Local {
  Trace* trace;
  ~Local() { trace->localsDestroyed = true; }
};

class Label : public QWidget {
 public:
  std::string text;
};

// The header's worked example, on a label: it writes to the page after each wait.
QCoro::Task<> showName(Label* page, engine::Engine& window, Trace& trace) {
  // Names both owners, so the loss of either one ends the coroutine.
  auto alive = engine::guard(page, window).checked();
  Local local{&trace};
  co_await alive(engine::delay(10ms));
  // Reached only when the guarded wait returned normally, so the raw page pointer is still valid
  // here.
  page->text = "name";
  trace.steps.push_back("named");
  co_await alive(engine::delay(10ms));
  page->text.clear();
  trace.steps.push_back("cleared");
}

class LifetimeGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApp(); }
  engine::ManualClock clock;
  Trace trace;
};

TEST_F(LifetimeGuardTest, ACoroutineWhosePageIsDeletedWhileItWaitsResumesIntoNothing) {
  engine::Engine window{QStringList{}};
  auto* page = new Label;
  engine::spawn(showName(page, window, trace));
  clock.advance(10ms);
  EXPECT_EQ(page->text, "name");
  delete page;
  // The second wait, due at 20 ms, finishes after the page is gone. Running on would write through
  // a dangling pointer and add "cleared".
  clock.advance(10ms);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"named"}));
  EXPECT_TRUE(trace.localsDestroyed);
}

TEST_F(LifetimeGuardTest, OwnersThatLiveLetTheCoroutineRunToItsEnd) {
  engine::Engine window{QStringList{}};
  Label page;
  engine::spawn(showName(&page, window, trace));
  // One advance covers both waits: the second begins at 10 ms and is due at 20 ms.
  clock.advance(20ms);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"named", "cleared"}));
  EXPECT_TRUE(page.text.empty());
}

TEST_F(LifetimeGuardTest, AGoneWindowEndsItToo) {
  auto window = std::make_unique<engine::Engine>(QStringList{});
  Label page;
  engine::spawn(showName(&page, *window, trace));
  // The page still lives; the missing window alone is enough to stop the coroutine at its first
  // wait.
  window.reset();
  clock.advance(20ms);
  EXPECT_TRUE(trace.steps.empty());
  EXPECT_TRUE(trace.localsDestroyed);
}

// The start function is handed the callback that completes the wait, so the test decides when the
// value arrives. The result is one more than the delivered value.
QCoro::Task<int> answerLater(engine::LifetimeGuard alive, std::function<void(std::function<void(int)>)> start) {
  int value = co_await alive(engine::CallbackAwaiter<int>(std::move(start)));
  co_return value + 1;
}

// Has no guard of its own: it stops because the child it awaits ends without a value.
QCoro::Task<> awaitChild(QCoro::Task<int> child, Trace& trace) {
  int value = co_await std::move(child);
  trace.steps.push_back("got " + std::to_string(value));
}

TEST_F(LifetimeGuardTest, AModelHeldWeaklyEndsTheCoroutineAndTheOneAwaitingIt) {
  struct Model {};
  auto model = std::make_shared<Model>();
  std::function<void(int)> deliver;
  // Keeps the completion callback for the test. Each coroutine started with it replaces the one
  // before, so deliver belongs to the latest.
  auto start = [&deliver](std::function<void(int)> d) { deliver = std::move(d); };
  engine::spawn(awaitChild(answerLater(engine::guard(model), start), trace));
  model.reset();
  // The value arrives with the model already gone, so it is discarded and no "got 42" is recorded.
  deliver(41);
  EXPECT_TRUE(trace.steps.empty());

  auto kept = std::make_shared<Model>();
  engine::spawn(awaitChild(answerLater(engine::guard(kept), start), trace));
  deliver(41);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"got 42"}));
}

QCoro::Task<> waitForTimer(QObject* owner, QTimer* timer, Trace& trace) {
  auto alive = engine::guard(owner);
  co_await alive(timer);
  trace.steps.push_back("fired");
}

TEST_F(LifetimeGuardTest, QtAwaitablesPassThroughTheGuard) {
  auto owner = std::make_unique<QObject>();
  // A real QTimer, which the manual clock does not drive, so this test pumps the Qt loop instead
  // of advancing the clock.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setInterval(1);
  timer.start();
  engine::spawn(waitForTimer(owner.get(), &timer, trace));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !trace.steps.empty(); }));

  // The single-shot timer stopped after firing and is started again. It outlives the owner and
  // still fires, but the step count stays at one.
  timer.start();
  engine::spawn(waitForTimer(owner.get(), &timer, trace));
  owner.reset();
  test_support::pumpFor(20ms);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"fired"}));
}

// An awaitable that can be neither copied nor moved: it is awaited where it lies.
struct Gate {
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { waiting = handle; }
  int await_resume() const noexcept { return 7; }
  // Clears the stored handle before resuming, so that a coroutine which waits on the gate again
  // during the resume keeps its new handle. Call it only while a coroutine waits, since resuming
  // an empty handle is undefined.
  void open() { std::exchange(waiting, {}).resume(); }
  std::coroutine_handle<> waiting;
};

QCoro::Task<> passGateThenDelay(QObject* owner, Gate& gate, Trace& trace) {
  auto alive = engine::guard(owner);
  int value = co_await alive(gate);
  trace.steps.push_back("passed " + std::to_string(value));
  // A named task is an lvalue as well, so it goes through the guard without std::move.
  QCoro::Task<> later = engine::delay(10ms);
  co_await alive(later);
  trace.steps.push_back("waited");
}

TEST_F(LifetimeGuardTest, LvaluesAreAwaitedWhereTheyLie) {
  auto owner = std::make_unique<QObject>();
  Gate gate;
  engine::spawn(passGateThenDelay(owner.get(), gate, trace));
  gate.open();
  clock.advance(10ms);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"passed 7", "waited"}));

  trace.steps.clear();
  engine::spawn(passGateThenDelay(owner.get(), gate, trace));
  owner.reset();
  // Resumes the coroutine directly, inside this call, so the result can be checked without pumping
  // the loop.
  gate.open();
  EXPECT_TRUE(trace.steps.empty());
}

TEST_F(LifetimeGuardTest, ANullOwnerCountsAsGone) {
  EXPECT_FALSE(engine::guard(static_cast<QObject*>(nullptr)).alive());
  QObject owner;
  EXPECT_TRUE(engine::guard(&owner).alive());
  // An empty weak_ptr counts as gone too, and check() reports it by throwing where alive() returns
  // false.
  EXPECT_THROW(engine::guard(std::weak_ptr<int>{}).check(), engine::OwnerGone);
}


// A coroutine that writes to its model before its first wait: checked() ends it there when the model is gone.
QCoro::Task<> touchAtOnce(std::weak_ptr<std::string> model, Trace& trace) {
  auto alive = engine::guard(model).checked();
  trace.steps.push_back("touched");
  if (auto held = model.lock()) *held = "touched";
  co_await alive(engine::delay(10ms));
  trace.steps.push_back("waited");
}

TEST_F(LifetimeGuardTest, ACheckedGuardEndsTheCoroutineBeforeItTouchesAGoneOwner) {
  engine::spawn(touchAtOnce(std::weak_ptr<std::string>(), trace));
  EXPECT_TRUE(trace.steps.empty());

  auto model = std::make_shared<std::string>();
  // The shared pointer becomes a weak one in the parameter, so the coroutine does not keep the
  // model alive.
  engine::spawn(touchAtOnce(model, trace));
  clock.advance(10ms);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"touched", "waited"}));
  EXPECT_EQ(*model, "touched");
}

// A catch-all in a guarded coroutine: it handles a failure, and lets an owner's going end the coroutine.
QCoro::Task<> catchAll(std::shared_ptr<int> model, bool fail, Trace& trace) {
  auto alive = engine::guard(std::weak_ptr<int>(model));
  // Drops the frame's own reference. With it, the coroutine would keep its owner alive and the
  // guard could never see it go.
  model.reset();
  try {
    co_await alive(engine::delay(10ms));
    if (fail) throw std::runtime_error("broken");
  } catch (...) {
    // Has to come first in the handler: OwnerGone lands in this catch-all as well, and without the
    // rethrow the coroutine would record "handled" and go on.
    engine::rethrowIfOwnerGone();
    trace.steps.push_back("handled");
  }
  trace.steps.push_back("went on");
}

TEST_F(LifetimeGuardTest, ACatchAllLetsAnOwnersGoingPassAndHandlesTheRest) {
  struct Case {
    bool ownerGoes;
    bool fail;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {.ownerGoes = true, .fail = false, .steps = {}},
      {.ownerGoes = false, .fail = true, .steps = {"handled", "went on"}},
      {.ownerGoes = false, .fail = false, .steps = {"went on"}},
  };
  for (const Case& c : cases) {
    Trace seen;
    auto model = std::make_shared<int>(1);
    engine::spawn(catchAll(model, c.fail, seen));
    // The coroutine has already run up to its wait and let go of its copy, so this releases the
    // last reference.
    if (c.ownerGoes) model.reset();
    clock.advance(10ms);
    EXPECT_EQ(seen.steps, c.steps) << "owner goes " << c.ownerGoes << ", fails " << c.fail;
  }
}

}  // namespace
