// The writer thread of the core's record files: callers do not wait for it, a record's newer text replaces
// one still waiting, and a wait covers every write asked for before it.
#include "libkestrio/record_writer.h"

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrio::standin {
namespace {

struct Written {
  std::mutex mutex;
  std::vector<std::string> texts;
  void add(std::string text) {
    std::lock_guard lock(mutex);
    texts.push_back(std::move(text));
  }
};

TEST(RecordWriter, NewerTextsReplaceWaitingOnesAndAWaitCoversThemAll) {
  Written written;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  // The writer is held inside a write, so that what follows waits behind it.
  writeRecordLater("_held", [&, released] {
    holding.set_value();
    released.wait();
    written.add("held");
  });
  holding.get_future().wait();
  for (const char* text : {"a1", "a2", "a3"}) writeRecordLater("_a", [&written, text] { written.add(text); });
  writeRecordLater("_b", [&written] { written.add("b1"); });
  writeRecordLater("_a", [&written] { written.add("a4"); });
  {
    std::lock_guard lock(written.mutex);
    EXPECT_TRUE(written.texts.empty()) << "an ask waited for the disk";
  }

  std::future<void> waited = std::async(std::launch::async, [] { waitForRecordWrites(); });
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "the wait ended before the writes";
  release.set_value();
  waited.get();
  std::lock_guard lock(written.mutex);
  EXPECT_EQ(written.texts, (std::vector<std::string>{"held", "a4", "b1"}));
}

TEST(RecordWriter, AWriteAskedAgainWhileItRunsIsWrittenAgain) {
  Written written;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  writeRecordLater("_c", [&, released] {
    holding.set_value();
    released.wait();
    written.add("c1");
  });
  holding.get_future().wait();
  writeRecordLater("_c", [&written] { written.add("c2"); });
  release.set_value();
  waitForRecordWrites();
  std::lock_guard lock(written.mutex);
  EXPECT_EQ(written.texts, (std::vector<std::string>{"c1", "c2"}));
}

}  // namespace
}  // namespace kestrio::standin
