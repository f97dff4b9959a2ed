// The writer thread of the core's record files: callers do not wait for it, a record's newer text replaces
// one still waiting, and a wait covers every write asked for before it.
#include "libkestrio/record_writer.h"

#include <future>
#include <memory>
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
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return texts;
  }
};

// Holds the writer inside a write of the record until released, so that what is asked meanwhile waits behind it;
// the write adds its text once released.
class HeldWrite {
 public:
  HeldWrite(const std::string& suffix, std::string text, Written& written) {
    auto holding = std::make_shared<std::promise<void>>();
    std::future<void> held = holding->get_future();
    writeRecordLater(suffix, [&written, text, released = released_, holding] {
      holding->set_value();
      released.wait();
      written.add(text);
    });
    held.wait();
  }
  void release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST(RecordWriter, NewerTextsReplaceWaitingOnesAndAWaitCoversThemAll) {
  Written written;
  HeldWrite held("_held", "held", written);
  for (const char* text : {"a1", "a2", "a3"}) writeRecordLater("_a", [&written, text] { written.add(text); });
  writeRecordLater("_b", [&written] { written.add("b1"); });
  writeRecordLater("_a", [&written] { written.add("a4"); });
  EXPECT_TRUE(written.all().empty()) << "an ask waited for the disk";

  std::future<void> waited = std::async(std::launch::async, [] { waitForRecordWrites(); });
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "the wait ended before the writes";
  held.release();
  waited.get();
  EXPECT_EQ(written.all(), (std::vector<std::string>{"held", "a4", "b1"}));
}

TEST(RecordWriter, AWriteAskedAgainWhileItRunsIsWrittenAgain) {
  Written written;
  HeldWrite held("_c", "c1", written);
  writeRecordLater("_c", [&written] { written.add("c2"); });
  held.release();
  waitForRecordWrites();
  EXPECT_EQ(written.all(), (std::vector<std::string>{"c1", "c2"}));
}

}  // namespace
}  // namespace kestrio::standin
