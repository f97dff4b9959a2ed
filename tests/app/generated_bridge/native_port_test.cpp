// The UI runtime's reply ports: posting from any thread, closing, and adopted external data.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "bridge_test_support.h"
#include "engine/native_port_mailbox.h"

namespace bridge_test {
namespace {

// Posts hand-built native messages straight to ports, with no bridge in between, and checks when
// and on which thread handlers run and who owns external memory. native_port_post finds the port
// by its id and tells by its result whether the message was accepted; the handler runs later, from
// the event loop. The tests therefore pump with runUntil after posting, also where nothing is
// supposed to arrive.
NativeMessage int32Message(int32_t value) {
  NativeMessage message{};
  message.kind = kNativeInt32;
  message.value.as_int32 = value;
  return message;
}

// A global because the release callback is a plain function pointer and can't capture; tests that
// use it set it to 0 first.
std::atomic<int> releases{0};
void countRelease(void*, void*) { ++releases; }

TEST(NativePort, PostsFromACoreThreadReachTheHandlerOnTheWindowThreadInOrder) {
  engine::PortMailbox mailbox;
  std::vector<int32_t> received;
  std::vector<Qt::HANDLE> threads;
  engine::ReceivePort port(mailbox, [&](engine::PortValue value) {
    received.push_back(*value.get<int32_t>());
    threads.push_back(QThread::currentThreadId());
  });
  std::thread core([id = port.id()] {
    for (int32_t i = 0; i < 3; ++i) {
      // The message lives on this thread's stack and is gone before the handler runs, so the post
      // must take over what it needs.
      NativeMessage message = int32Message(i);
      native_port_post(id, &message);
    }
  });
  // The three messages are queued before the loop runs, and the handler runs on this thread, so
  // the vectors need no lock.
  core.join();
  ASSERT_TRUE(runUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received, (std::vector<int32_t>{0, 1, 2}));
  for (Qt::HANDLE thread : threads) EXPECT_EQ(thread, QThread::currentThreadId());
}

TEST(NativePort, AClosedPortRefusesPostsAndDropsWhatWasQueued) {
  engine::PortMailbox mailbox;
  int delivered = 0;
  engine::ReceivePort port(mailbox, [&](engine::PortValue) { ++delivered; });
  NativeMessage message = int32Message(1);
  EXPECT_TRUE(native_port_post(port.id(), &message));
  // The message above was accepted but not yet delivered; closing has to discard it.
  port.close();
  EXPECT_FALSE(native_port_post(port.id(), &message));
  runUntil([] { return false; }, 50ms);
  EXPECT_EQ(delivered, 0);
}

TEST(NativePort, ExternalDataIsAdoptedAndReleasedOnceWhenDropped) {
  releases = 0;
  uint8_t pixels[8] = {};
  NativeMessage message{};
  message.kind = kNativeExternalTypedData;
  message.value.as_external_typed_data = {kNativeUint8, 8, pixels, nullptr, &countRelease};

  engine::PortMailbox mailbox;
  std::optional<engine::PortValue> kept;
  engine::ReceivePort port(mailbox, [&](engine::PortValue value) { kept = std::move(value); });
  ASSERT_TRUE(native_port_post(port.id(), &message));
  ASSERT_TRUE(runUntil([&] { return kept.has_value(); }));
  // This reference points into kept and is not valid after the reset below.
  const auto& external = *kept->get<std::shared_ptr<engine::PortExternalData>>();
  // The same address shows that the data was adopted, not copied.
  EXPECT_EQ(external->data(), pixels);
  EXPECT_EQ(releases, 0);
  kept.reset();
  EXPECT_EQ(releases, 1);
}

TEST(NativePort, AMessageOfAnUnknownKindIsRefusedAndAdoptsNothing) {
  releases = 0;
  engine::PortMailbox mailbox;
  engine::ReceivePort port(mailbox, [](engine::PortValue) {});
  NativeMessage external{};
  external.kind = kNativeExternalTypedData;
  external.value.as_external_typed_data = {kNativeUint8, 0, nullptr, nullptr, &countRelease};
  NativeMessage bad{};
  bad.kind = 99;
  // The valid element comes first, so the reader meets it before the bad one. The refusal covers
  // the whole array, and the sender still owns the external data.
  NativeMessage* elements[] = {&external, &bad};
  NativeMessage array{};
  array.kind = kNativeArray;
  array.value.as_array = {2, elements};
  EXPECT_FALSE(native_port_post(port.id(), &array));
  EXPECT_EQ(releases, 0);
  // Reading a bad message directly throws, where posting one returns false.
  EXPECT_THROW(engine::readNativeMessage(bad), std::runtime_error);
}

TEST(NativePort, GoingMailboxClosesItsPortsAndTellsThoseStillOpenOnALaterTurn) {
  auto mailbox = std::make_unique<engine::PortMailbox>();
  int open = 0, closed = 0, dropped = 0;
  engine::ReceivePort port(*mailbox, [](engine::PortValue) {}, [&] { ++open; });
  engine::ReceivePort closedFirst(*mailbox, [](engine::PortValue) {}, [&] { ++closed; });
  auto droppedFirst = std::make_unique<engine::ReceivePort>(*mailbox, [](engine::PortValue) {}, [&] { ++dropped; });
  closedFirst.close();
  NativeMessage message = int32Message(1);
  mailbox.reset();
  // This port goes after the mailbox but before the event loop turns, so the pending notice must
  // not reach its callback.
  droppedFirst.reset();
  // The port is closed at once; just the callback waits for a later turn.
  EXPECT_FALSE(port.isOpen());
  EXPECT_FALSE(native_port_post(port.id(), &message));
  EXPECT_EQ(open, 0) << "told while the mailbox was going";
  ASSERT_TRUE(runUntil([&] { return open > 0; }));
  // Pumps on so that a second notice to the same port would be counted.
  runUntil([] { return false; }, 50ms);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(closed, 0) << "a port closed before";
  EXPECT_EQ(dropped, 0) << "a port gone before the later turn";
}

}  // namespace
}  // namespace bridge_test
