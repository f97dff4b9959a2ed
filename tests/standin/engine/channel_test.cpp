/*
 * Drives method channels over one messenger that has a host side and an app side. A test registers
 * a handler under a channel name on one side, calls the same name from the other, and pumps the Qt
 * loop until the reply lands, because nothing is answered inside the call itself. The tests check
 * the kind and value of replies, what comes back when there is no handler or the call is
 * unreadable, and what becomes of a waiting call when the messenger is destroyed first.
 */
#include <gtest/gtest.h>

#include "engine/binary_messenger.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/ui_tasks.h"
#include "qt_test_support.h"

using namespace engine;
using test_support::pumpUntil;

namespace {

class MethodChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureQtApp();
    messenger = std::make_unique<BinaryMessenger>();
  }
  // Held by pointer so that a test can destroy the messenger while calls are still open.
  std::unique_ptr<BinaryMessenger> messenger;
};

TEST_F(MethodChannelTest, EveryKindOfAnswerReachesTheCaller) {
  MethodChannel host(messenger->host(), "test/channel");
  host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "echo") {
      result.success(call.arguments);
    } else if (call.method == "fail") {
      result.error("E1", "failed", int32_t(3));
    } else {
      result.notImplemented();
    }
  });
  MethodChannel app(messenger->app(), "test/channel");
  struct Case {
    std::string method;
    MethodReply::Kind kind;
  };
  // "other" matches neither name in the handler, so it falls through to the notImplemented branch.
  for (const auto& c : std::vector<Case>{{"echo", MethodReply::Kind::success},
                                         {"fail", MethodReply::Kind::error},
                                         {"other", MethodReply::Kind::notImplemented}}) {
    SCOPED_TRACE(c.method);
    std::optional<MethodReply> reply;
    app.invokeMethod(c.method, makeMap({{"k", "v"}}), [&](MethodReply r) { reply = std::move(r); });
    EXPECT_FALSE(reply) << "answers arrive on a later loop turn";
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->kind, c.kind);
    if (c.kind == MethodReply::Kind::success) {
      EXPECT_EQ(reply->value, makeMap({{"k", "v"}}));
    }
    if (c.kind == MethodReply::Kind::error) {
      EXPECT_EQ(reply->errorCode, "E1");
      EXPECT_EQ(reply->errorMessage, "failed");
      EXPECT_EQ(reply->value, EncodableValue(int32_t(3)));
    }
  }
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerAnswersNoHandler) {
  std::optional<MethodReply> reply;
  // The channel object is a temporary that is gone before the reply comes, so the pending callback
  // cannot depend on it. The noHandler kind differs from notImplemented, which a handler that ran
  // gives for an unknown method.
  MethodChannel(messenger->app(), "nobody").invokeMethod("x", {}, [&](MethodReply r) { reply = r; });
  ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(reply->kind, MethodReply::Kind::noHandler);
}

TEST_F(MethodChannelTest, OnlyTheFirstAnswerCounts) {
  MethodChannel(messenger->host(), "twice").setMethodCallHandler([](const MethodCall&, MethodResult result) {
    result.success(int32_t(1));
    result.success(int32_t(2));
  });
  int replies = 0;
  MethodChannel(messenger->app(), "twice").invokeMethod("x", {}, [&](MethodReply r) {
    ++replies;
    EXPECT_EQ(r.value, EncodableValue(int32_t(1)));
  });
  EXPECT_TRUE(pumpUntil([&] { return replies > 0; }));
  // The wait above stops at the first reply, so the loop runs on for a while to let a second one
  // show up in the count.
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(replies, 1);
}

TEST_F(MethodChannelTest, HostCallsTheAppSideToo) {
  std::string seen;
  MethodChannel(messenger->app(), "back").setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    seen = call.method;
    result.success();
  });
  // Sent with neither arguments nor a reply callback; the name the handler records is the proof of
  // delivery.
  MethodChannel(messenger->host(), "back").invokeMethod("onMouseDelta");
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, "onMouseDelta");
}

// Takes the channel by value, so the coroutine frame has its own while it waits. The second call
// goes out only after the first is answered, and a reply without an integer is recorded as -1,
// which keeps one entry per call.
QCoro::Task<std::vector<int64_t>> callTwice(MethodChannel channel) {
  std::vector<int64_t> out;
  for (int i = 0; i < 2; ++i) {
    MethodReply reply = co_await channel.call("next");
    out.push_back(reply.value.asInt().value_or(-1));
  }
  co_return out;
}

TEST_F(MethodChannelTest, CoroutineCallsResumeOnTheLoop) {
  int counter = 0;
  MethodChannel(messenger->host(), "count").setMethodCallHandler([&](const MethodCall&, MethodResult result) {
    // Counts up before answering, so two calls in sequence get 1 and then 2.
    result.success(int32_t(++counter));
  });
  EXPECT_EQ(test_support::runTask(callTwice(MethodChannel(messenger->app(), "count"))), (std::vector<int64_t>{1, 2}));
}

TEST_F(MethodChannelTest, UndecodableCallIsAnsweredWithAnError) {
  MethodChannel(messenger->host(), "raw").setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
  std::optional<Bytes> reply;
  // 0x03 announces an int32, which needs four bytes, but only one follows. The handler would
  // answer success, so an error reply shows that the call was turned down before it got there.
  messenger->app().send("raw", {0x03, 1}, [&](std::optional<Bytes> b) { reply = b; });
  ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(method_codec::decodeReply(*reply).kind, MethodReply::Kind::error);
}

TEST_F(MethodChannelTest, NoAnswerArrivesAfterTheMessengerIsGone) {
  MethodChannel(messenger->host(), "late").setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
  bool answered = false;
  MethodChannel(messenger->app(), "late").invokeMethod("x", {}, [&](MethodReply) { answered = true; });
  // The loop has not turned since the call, so its answer is still outstanding when the messenger
  // goes.
  messenger.reset();
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(answered);
}

// The unnamed pointer is a coroutine parameter, so it lives in the frame until the frame is
// destroyed. Its reference count therefore tells whether a waiting frame was let go.
QCoro::Task<MethodReply> holding(QCoro::Task<MethodReply> call, std::shared_ptr<int>) {
  co_return co_await std::move(call);
}

TEST_F(MethodChannelTest, CallsStillWaitingWhenTheMessengerGoesEndAndLetGoOfWhatTheyHold) {
  struct Case {
    std::string name;
    bool handlerRuns;  // whether the other side gets the call (and keeps its answer) before the messenger goes
  };
  for (const auto& c : std::vector<Case>{{"never answered", true}, {"never delivered", false}}) {
    SCOPED_TRACE(c.name);
    messenger = std::make_unique<BinaryMessenger>();
    std::optional<MethodResult> kept;
    MethodChannel(messenger->host(), "silent").setMethodCallHandler([&](const MethodCall&, MethodResult result) {
      kept = result;
    });
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    // The pointer is moved in, which leaves the coroutine as its only owner; a copy kept in the
    // test would stop watched from ever expiring.
    auto call = test_support::startTask(holding(MethodChannel(messenger->app(), "silent").call("x"), std::move(held)));
    // In the first case the loop turns until the handler has stored its answer object. In the
    // second the messenger goes before any turn, so kept stays empty.
    if (c.handlerRuns) ASSERT_TRUE(pumpUntil([&] { return kept.has_value(); }));
    messenger.reset();
    EXPECT_FALSE(call->ended) << "the call ends inside the messenger's teardown";
    ASSERT_TRUE(pumpUntil([&] { return call->ended; })) << "the call waits on for a messenger that went";
    EXPECT_FALSE(call->value) << "a call whose messenger went has no answer";
    EXPECT_FALSE(call->error) << "the call ends with OwnerGone, not an error";
    EXPECT_TRUE(watched.expired()) << "the waiting frame still holds its values";
    if (kept) kept->success(int32_t(1));  // too late: dropped
  }
}

TEST_F(MethodChannelTest, ACallWhoseMessengerWentEndsWithOwnerGone) {
  MethodChannel(messenger->host(), "silent").setMethodCallHandler([](const MethodCall&, MethodResult) {});
  auto ended = test_support::startTask(MethodChannel(messenger->app(), "silent").call("x"));
  messenger.reset();
  ASSERT_TRUE(pumpUntil([&] { return ended->ended; })) << "the call waits on for a messenger that went";
  // The test above sees a call that ends with neither value nor error; this flag tells which
  // ending that was.
  EXPECT_TRUE(ended->ownerGone);
}

TEST_F(MethodChannelTest, ACallAnsweredBeforeTheMessengerGoesKeepsItsAnswer) {
  MethodChannel(messenger->host(), "echo").setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    result.success(call.arguments);
  });
  auto call = test_support::startTask(MethodChannel(messenger->app(), "echo").call("x", "answer"));
  // The call has to end before the messenger goes, otherwise it would end with OwnerGone and hold
  // no value.
  ASSERT_TRUE(pumpUntil([&] { return call->ended; }));
  messenger.reset();
  ASSERT_TRUE(call->value);
  EXPECT_TRUE(call->value->ok());
  EXPECT_EQ(call->value->value, EncodableValue("answer"));
}

}  // namespace
