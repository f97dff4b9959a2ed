// Every seed of a fuzz target's corpus is read, or refused, as its file name says, with the
// target's properties holding.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

// The suite is named after the target: <target>_corpus.
TEST(NORVANE_FUZZ_CORPUS, SeedsReadAsTheirNamesSay) {
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NORVANE_FUZZ_CORPUS_DIR)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    const auto verdict = norvane_fuzz::run_one_input(input);
    if (name.starts_with("accept-")) {
      EXPECT_EQ(verdict, norvane_fuzz::Verdict::Read) << name;
    } else {
      EXPECT_TRUE(name.starts_with("refuse-")) << name;
      EXPECT_EQ(verdict, norvane_fuzz::Verdict::Refused) << name;
    }
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

}  // namespace
