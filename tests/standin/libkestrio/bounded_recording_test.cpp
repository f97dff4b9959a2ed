// The stand-in core keeps a bounded record of calls, so a long-running program does not grow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "bridge_test_support.h"

namespace bridge_test {
namespace {

// The second field of statm is the resident size counted in pages, hence the multiplication by the
// page size.
size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// AddressSanitizer keeps freed blocks in its quarantine, so the resident size says nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define NORVANE_KEEPS_FREED_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature and GCC through the macro tested first. The
// test is nested because a compiler without __has_feature could not parse it on the same line.
#define NORVANE_KEEPS_FREED_MEMORY 1
#endif
#endif
#ifdef NORVANE_KEEPS_FREED_MEMORY
constexpr bool kFreedMemoryIsKept = true;
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

TEST(StandInRecording, AMillionCallsWithRecordingOffDoNotGrowTheProcess) {
  Window window;
  control::setRecording(false);
  auto& impl = *window.impl;
  // These calls run before the first measurement, so memory taken once for buffers and caches is
  // not counted as growth.
  for (int i = 0; i < 20000; ++i) (void)impl.translate("Connect", "en");
  const size_t before = residentBytes();
  for (int i = 0; i < 1000000; ++i) (void)impl.translate("Connect", "en");
  const size_t after = residentBytes();
  if (!kFreedMemoryIsKept) {
    // 4 MB over a million calls is about 4 bytes a call, so keeping even a small record of each
    // would exceed it.
    EXPECT_LT(after, before + 4 * 1024 * 1024) << "grew from " << before << " to " << after << " bytes";
  }
  EXPECT_TRUE(control::calls().empty());
  control::reset();
}

TEST(StandInRecording, TheRecordKeepsOnlyTheLatestCallsInOrder) {
  Window window;
  auto& impl = *window.impl;
  // Ten calls over the limit push out "0" to "9", so the oldest one left is "10".
  const size_t total = control::kRecordedCallLimit + 10;
  for (size_t i = 0; i < total; ++i) (void)impl.translate(std::to_string(i), "en");
  const auto calls = control::calls();
  ASSERT_EQ(calls.size(), control::kRecordedCallLimit);
  EXPECT_EQ(calls.front().args.at(0).value, "10");
  EXPECT_EQ(calls.back().args.at(0).value, std::to_string(total - 1));

  control::setRecording(false);
  (void)impl.translate("unseen", "en");
  control::setRecording(true);
  (void)impl.translate("seen", "en");
  EXPECT_EQ(control::calls().back().args.at(0).value, "seen");
  // "seen" is last, so the entry just before it must be the final numbered call: the unrecorded
  // call left no gap.
  EXPECT_EQ(control::calls().at(control::kRecordedCallLimit - 2).args.at(0).value, std::to_string(total - 1));
}

}  // namespace
}  // namespace bridge_test
