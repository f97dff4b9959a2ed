// What the main window moves and registers and what the session pages answer to calls from other windows.
#include <QObject>
#include <chrono>
#include <memory>

#include "asking_fixture.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/state_model.h"

namespace windows_test {
namespace {

using CallsTest = AskingTest;

// What a handler answers: its text, after a wait when one is given; the wait ends with the owner.
struct Answering {
  std::string text;
  std::chrono::milliseconds wait{0};
  // Shared by all copies of the struct: the handler and its coroutine work on copies, yet the test
  // sees their calls through its own.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
};

// Takes the answer by value, since the coroutine can outlive the handler call that started it. The
// call is counted before the wait, so a test can tell that the handler is running while its answer
// is still due.
QCoro::Task<engine::EncodableValue> answerText(const QObject* owner, Answering answering) {
  auto alive = engine::guard(owner);
  ++*answering.calls;
  // If the owner is destroyed during this wait, the coroutine does not go on to return its text,
  // and the caller receives null.
  if (answering.wait.count() > 0) co_await alive(engine::delay(answering.wait));
  co_return engine::EncodableValue(answering.text);
}

// The owner passed here bounds the registration: once it is destroyed the handler is taken off,
// unless a later one has replaced it.
void answerWith(engine::Engine& window, const QObject* owner, const Answering& answering) {
  utils::setInterWindowHandler(window, owner, [owner, answering](std::string, engine::EncodableValue, int64_t) {
    return answerText(owner, answering);
  });
}

TEST_F(CallsTest, AHandlerEndsWithItsOwnerAndOnlyItsOwnHandlerGoes) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& sub = *windows->sub(1);
  auto first = std::make_unique<QObject>();
  auto second = std::make_unique<QObject>();
  answerWith(sub, first.get(), {.text = "first"});
  EXPECT_EQ(ask(windows->main(), 1, "who", ""), "first");
  answerWith(sub, second.get(), {.text = "second"});
  // Destroys the first owner after its handler was replaced; removal by window alone, without
  // checking whose handler is set, would also take off the second one.
  first.reset();
  EXPECT_EQ(ask(windows->main(), 1, "who", ""), "second") << "an earlier owner's end leaves the later handler";
  second.reset();
  EXPECT_EQ(ask(windows->main(), 1, "who", ""), nullptr) << "the owner's end took the handler off";
}

TEST_F(CallsTest, AnOwnerGoneWhileItsHandlerAnswersAnswersNone) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& sub = *windows->sub(1);
  auto owner = std::make_unique<QObject>();
  Answering late{.text = "late", .wait = std::chrono::milliseconds(200)};
  answerWith(sub, owner.get(), late);
  // The call is started without waiting for it, because ask() returns only after the answer and
  // the owner has to go while the call is pending.
  auto call = [](engine::Engine& w) -> QCoro::Task<nlohmann::ordered_json> {
    engine::EncodableValue value = co_await utils::invokeWindow(w, 1, "who", engine::EncodableValue());
    co_return utils::fromArgument(value);
  };
  auto answer = test_support::startTask(call(windows->main()));
  // Without this wait the owner could be gone before the call arrived, and the test would cover a
  // missing handler instead of an interrupted one.
  ASSERT_TRUE(Windows::waitFor([&] { return *late.calls == 1; })) << "the handler was never called";
  owner.reset();
  ASSERT_TRUE(Windows::waitFor([&] { return answer->value.has_value(); })) << "the call was never answered";
  EXPECT_EQ(*answer->value, nullptr);
}

TEST_F(CallsTest, ATabMovedOutOfAWindowGetsAWindowOfItsOwn) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  // The parts of the text reappear in the new window's parameters: 1 as tab_window_id, 111 as id
  // and 5f0c as session_id, with RemoteDesktop giving type 1.
  EXPECT_EQ(ask(*windows->sub(1), 0, "move_tab_to_new_window", "1,111,5f0c,RemoteDesktop"), nullptr);
  ASSERT_TRUE(Windows::waitFor([&] { return manager().remoteDesktopWindows.size() == 2; }));
  EXPECT_EQ(windows->subParams(2), nlohmann::json::parse(R"({"type":1,"id":"111","tab_window_id":1,"session_id":"5f0c"})"));
}

// Window 0 is the main one and stays active throughout. Hiding moves id 1 from the active list to
// the inactive one, and showing it moves it back behind 0.
TEST_F(CallsTest, ShowAndHideReachTheRegistry) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  ask(*windows->sub(1), 0, "hide", {{"id", 1}});
  EXPECT_EQ(manager().activeWindows, std::vector<int64_t>{0});
  EXPECT_EQ(manager().inactiveWindows, std::vector<int64_t>{1});
  ask(*windows->sub(1), 0, "show", {{"id", 1}});
  EXPECT_EQ(manager().activeWindows, (std::vector<int64_t>{0, 1}));
  EXPECT_TRUE(manager().inactiveWindows.empty());
}

TEST_F(CallsTest, ASessionPageListsFindsAndAddsItsPeers) {
  openRemote("111");
  ASSERT_TRUE(windows->waitForSub(1));
  engine::Engine& main = windows->main();
  struct Case {
    std::string method;
    std::string argument;
    nlohmann::ordered_json answer;
  };
  // The order of the rows matters, as they all act on the same page: peer 222 is unknown until
  // new_remote_desktop adds it, after which the same question gives true and the list reads
  // "111,222". An unknown method answers null.
  const std::vector<Case> cases = {
      {"get_remote_list", "", "111"},
      {"active_session", "222", false},
      {"new_remote_desktop", R"({"type":1,"id":"222","password":null,"forceRelay":null})", nullptr},
      {"active_session", "222", true},
      {"get_remote_list", "", "111,222"},
      {"set_fullscreen", "true", nullptr},
      {"something_else", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.argument);
    EXPECT_EQ(ask(main, 1, c.method, c.argument), c.answer);
  }
  // The set_fullscreen row answers null, so its effect can be seen only in the window's state.
  EXPECT_TRUE(state_model::stateGlobal(*windows->sub(1)).fullscreen.get());
}

}  // namespace
}  // namespace windows_test
