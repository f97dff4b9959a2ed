// The three call kinds over the stand-in core: replies, errors, ports and symbol binding.
#include <gtest/gtest.h>

#include "bridge_test_support.h"
#include "engine/lifetime_guard.h"

namespace bridge_test {
namespace {

using kestrio::standin::Answer;
using kestrio::standin::Failure;
using kestrio::standin::InvalidKindReply;
using kestrio::standin::RawReply;
using kestrio::standin::Silence;
using nlohmann::json;

template <typename Call>
bridge::BridgeError bridgeErrorOf(Call call) {
  try {
    call();
  } catch (const bridge::BridgeError& error) {
    return error;
  }
  throw std::runtime_error("no bridge error");
}

TEST(AsyncCalls, ErrorReplyRaisesItsCodeMessageAndDetails) {
  Window window;
  control::script("main_get_option", Failure{"E_KEY", "no such key", {{"key", "x"}}});
  const auto error = bridgeErrorOf([&] { await(window.impl->mainGetOption("x")); });
  EXPECT_EQ(error.code(), "E_KEY");
  EXPECT_EQ(error.message(), "no such key");
  ASSERT_NE(error.details().get<engine::PortArray>(), nullptr);
}

TEST(AsyncCalls, UnsupportedActionFailsWithTheRawMessage) {
  Window window;
  // The first element of a reply is its action: elsewhere in these tests 0 carries a result and 1
  // an error. 5 is neither, so the call fails with a plain runtime_error that quotes the whole
  // reply.
  control::script("main_get_option", RawReply{{5, "x"}});
  try {
    await(window.impl->mainGetOption("k"));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unsupported message, action=5 raw=[5, \"x\"]");
  }
}

TEST(AsyncCalls, ASecondMessageOnAFinishedPortIsNotDelivered) {
  Window window;
  control::script("main_get_option", Silence{});
  auto reply = window.impl->mainGetOption("k");
  // The call reaches the core before its task is awaited, so the port is already on record and the
  // test can answer in the core's place.
  const int64_t port = *control::callsOf("main_get_option").at(0).port;
  EXPECT_TRUE(control::postToPort(port, {0, "first"}));
  // The port stays open until the event loop delivers the first message, so this one is accepted
  // too, yet its text must not turn up as the result.
  EXPECT_TRUE(control::postToPort(port, {0, "queued before the first was read"}));
  EXPECT_EQ(await(std::move(reply)), "first");
  // Once the result has been taken the port is closed, and the refusal shows in the return value.
  EXPECT_FALSE(control::postToPort(port, {0, "late"}));
}

TEST(AsyncCalls, ACallTheCoreNeverAnswersStaysPending) {
  Window window;
  control::script("main_get_option", Silence{});
  EXPECT_TRUE(staysPending(window.impl->mainGetOption("k")));
}

// Awaits the call while holding a value.
QCoro::Task<std::string> holding(QCoro::Task<std::string> call, std::shared_ptr<int>) {
  // The unnamed pointer lives in this coroutine's frame, so it is released when the frame is
  // destroyed; the test uses that to see whether the frame went.
  co_return co_await std::move(call);
}

TEST(AsyncCalls, CallsStillWaitingWhenTheirWindowGoesEndAndLetGoOfWhatTheyHold) {
  auto window = std::make_unique<Window>();
  control::script("main_get_option", Silence{});
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = held;
  // Moving the pointer in leaves the frame as its sole owner; a copy kept here would stop the weak
  // pointer from ever expiring.
  auto state = test_support::startTask(holding(window->impl->mainGetOption("k"), std::move(held)));
  StreamReader<bridge::EventToUI> reader(window->impl->sessionStart(QUuid::createUuid(), "peer"));
  ASSERT_EQ(control::callsOf("session_start").size(), 1u);
  // Members go in reverse order of declaration: the bridge first, then the mailbox it was built
  // on.
  window.reset();
  ASSERT_TRUE(runUntil([&] { return state->ended; })) << "the call waits on for a window that went";
  EXPECT_TRUE(watched.expired()) << "the waiting frame still holds its values";
  EXPECT_TRUE(state->ownerGone) << "the call ended otherwise than by its window's going";
  ASSERT_TRUE(reader.ended()) << "the stream waits on for a window that went";
  // A stream passes the window's going to its reader as an exception, not as a normal close.
  EXPECT_THROW(std::rethrow_exception(reader.error()), engine::OwnerGone);
}

TEST(SyncCalls, FailedReplyRaisesExecuteSyncAndIsReleased) {
  Window window;
  // The code is left empty because the sync path reports a core failure under its own code,
  // EXECUTE_SYNC.
  control::script("main_get_local_option", Failure{"", "core failed", nullptr});
  const auto error = bridgeErrorOf([&] { (void)window.impl->mainGetLocalOption("k"); });
  EXPECT_EQ(error.code(), "EXECUTE_SYNC");
  EXPECT_EQ(error.message(), "core failed");
  // A sync reply has to be given back to the core even when it carries an error; a count above 0
  // here would be a leak.
  EXPECT_EQ(control::liveSyncReplies(), 0u);
  EXPECT_EQ(control::foreignReleases(), 0u);
}

TEST(SyncCalls, UnreadableRepliesRaiseExecuteSyncAbortAndAreReleased) {
  Window window;
  struct Case {
    kestrio::standin::Reply reply;
    std::string message;
  };
  // The cases fail at successive stages of reading: the kind of the message, the outer array, and
  // the value inside a well-formed answer.
  const Case cases[] = {
      {InvalidKindReply{42}, "Can't read invalid data type 42"},
      {RawReply{"not a pair"}, "expected an array, got \"not a pair\""},
      {Answer{7}, "expected a text, got 7"},
  };
  for (const Case& c : cases) {
    control::script("main_get_local_option", c.reply);
    const auto error = bridgeErrorOf([&] { (void)window.impl->mainGetLocalOption("k"); });
    EXPECT_EQ(error.code(), "EXECUTE_SYNC_ABORT");
    EXPECT_EQ(error.message(), c.message);
    EXPECT_NE(error.details().get<std::string>(), nullptr);  // the call stack
    // Counted inside the loop, so that a leak is pinned to the case that caused it.
    EXPECT_EQ(control::liveSyncReplies(), 0u);
  }
  EXPECT_EQ(control::foreignReleases(), 0u);
}

TEST(StreamCalls, AStreamNobodyListensToNeverCallsTheCore) {
  Window window;
  {
    auto stream = window.impl->sessionStart(QUuid::createUuid(), "peer");
    // A condition that is never met makes runUntil pump for the whole 50 ms, time enough for a
    // queued call to show up. Its false result is expected and ignored.
    runUntil([] { return false; }, 50ms);
  }
  EXPECT_TRUE(control::callsOf("session_start").empty());
}

TEST(StreamCalls, ItemsArriveInOrderUntilTheClose) {
  Window window;
  const QUuid session = QUuid::createUuid();
  StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "peer"));
  ASSERT_EQ(control::callsOf("session_start").size(), 1u);
  const std::string id = uuidText(session);
  control::pushSessionItem(id, kestrio::standin::SessionEvent{"{\"name\":\"peer_info\"}"});
  control::pushSessionItem(id, kestrio::standin::FrameNotice{5});
  control::pushSessionItem(id, kestrio::standin::TextureNotice{1, true});
  control::pushSessionItem(id, kestrio::standin::StreamClose{});
  ASSERT_TRUE(reader.ended());
  EXPECT_EQ(reader.error(), nullptr);
  // The stream has ended, so items returns without waiting. The whole vector is compared, so a
  // surplus item would fail as well as a missing one.
  EXPECT_EQ(reader.items(3), (std::vector<bridge::EventToUI>{bridge::EventToUI::event("{\"name\":\"peer_info\"}"),
                                                            bridge::EventToUI::rgba(5),
                                                            bridge::EventToUI::texture(1, true)}));
  // The result is 0 once the stream is closed; the cancelling test below shows 1 for an open one.
  EXPECT_EQ(control::pushSessionItem(id, kestrio::standin::FrameNotice{6}), 0u);
}

TEST(StreamCalls, AnErrorOrABadItemEndsTheStreamWithIt) {
  Window window;
  const QUuid session = QUuid::createUuid();
  StreamReader<bridge::EventToUI> failed(window.impl->sessionStart(session, "peer"));
  const int64_t port = *control::callsOf("session_start").at(0).port;
  control::postToPort(port, {1, "E", "session lost", nullptr});
  ASSERT_TRUE(failed.ended());
  EXPECT_THROW(std::rethrow_exception(failed.error()), bridge::BridgeError);
  // The error has closed the port, so even a further control message is refused.
  EXPECT_FALSE(control::postToPort(port, {2}));

  StreamReader<bridge::EventToUI> bad(window.impl->sessionStart(session, "peer"));
  control::pushSessionItem(uuidText(session), kestrio::standin::SessionEvent{"{}"});
  const int64_t badPort = *control::callsOf("session_start").at(1).port;
  // Action 0 delivers an item, but the item's own tag is 3, and the known tags are 0, 1 and 2.
  // Decoding throws, and that ends the stream.
  control::postToPort(badPort, {0, {3, 1}});
  ASSERT_TRUE(bad.ended());
  // The good item that came before the bad one stays with the reader.
  EXPECT_EQ(bad.items(1).size(), 1u);
  EXPECT_THROW(std::rethrow_exception(bad.error()), std::runtime_error);
}

TEST(StreamCalls, CancellingClosesThePort) {
  Window window;
  const QUuid session = QUuid::createUuid();
  StreamReader<bridge::EventToUI> reader(window.impl->sessionStart(session, "peer"));
  // Shows that the stream is open; without this the 0 after the cancel would prove nothing.
  ASSERT_EQ(control::pushSessionItem(uuidText(session), kestrio::standin::FrameNotice{1}), 1u);
  reader.cancel();
  // There is no pumping in between, so dropping the stream must close the port at once.
  EXPECT_EQ(control::pushSessionItem(uuidText(session), kestrio::standin::FrameNotice{2}), 0u);
}

TEST(SymbolBinding, AMissingSymbolFailsAtEachCallAndBindsOncePresent) {
  // Declared before the window because the lookup it hands out points back to it and is used at
  // later calls.
  HidingLookup symbols;
  Window window(symbols.lookup());
  auto& impl = *window.impl;
  for (const char* name : {"wire_main_get_option", "wire_main_get_local_option", "wire_session_start"}) {
    symbols.hide(name);
  }
  // The second round shows that a failed lookup leaves the slot unbound and is tried again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The same missing symbol surfaces in three ways: thrown by the async method before any await,
    // wrapped as EXECUTE_SYNC_ABORT by the sync one, and handed to the reader by the stream.
    EXPECT_THROW((void)impl.mainGetOption("k"), bridge::SymbolLookupError);
    EXPECT_EQ(bridgeErrorOf([&] { (void)impl.mainGetLocalOption("k"); }).code(), "EXECUTE_SYNC_ABORT");
    StreamReader<bridge::EventToUI> reader(impl.sessionStart(QUuid::createUuid(), "peer"));
    ASSERT_TRUE(reader.ended());
    EXPECT_THROW(std::rethrow_exception(reader.error()), bridge::SymbolLookupError);
  }
  EXPECT_TRUE(control::calls().empty());

  symbols.show("wire_main_get_option");
  symbols.show("wire_main_get_local_option");
  control::script("main_get_option", Answer{"bound"});
  EXPECT_EQ(await(impl.mainGetOption("k")), "bound");
  symbols.hide("wire_main_get_option");  // a bound slot never looks again
  EXPECT_EQ(await(impl.mainGetOption("k")), "bound");
  EXPECT_EQ(impl.mainGetLocalOption("k"), "");
}

TEST(SymbolBinding, AMissingAllocatorFailsOutOfTheMethodCall) {
  HidingLookup symbols;
  Window window(symbols.lookup());
  symbols.hide("new_uint_8_list_0");
  // Arguments are encoded before a task exists, so the error leaves the method itself.
  // mainGetError below has no arguments to encode and gets by without the allocator.
  EXPECT_THROW((void)window.impl->mainSetOption("k", "v"), bridge::SymbolLookupError);
  EXPECT_NO_THROW((void)window.impl->mainGetError());
  symbols.show("new_uint_8_list_0");
  EXPECT_NO_THROW(await(window.impl->mainSetOption("k", "v")));
}

TEST(Building, OneBridgePerWindowAndTheCoreMustTakeThePostFunction) {
  Window window;
  // The first bridge is still alive on this mailbox, so a second one is refused; a mailbox of its
  // own makes it acceptable.
  EXPECT_THROW(bridge::KestrioImpl(bridge::symbolLookupIn(RTLD_DEFAULT), window.mailbox), std::logic_error);
  engine::PortMailbox otherWindow;
  EXPECT_NO_THROW(bridge::KestrioImpl(bridge::symbolLookupIn(RTLD_DEFAULT), otherWindow));

  HidingLookup symbols;
  symbols.hide("store_vm_post_cobject");
  engine::PortMailbox thirdWindow;
  // This symbol is needed while the bridge is built, unlike the call symbols, whose absence shows
  // only at the call.
  EXPECT_THROW(bridge::KestrioImpl(symbols.lookup(), thirdWindow), bridge::SymbolLookupError);
}

}  // namespace
}  // namespace bridge_test
