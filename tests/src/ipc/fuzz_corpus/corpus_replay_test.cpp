// Every seed of the reader's fuzz corpus reads, or is refused, as its file name says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "ipc/read_data.h"

namespace libkestrio::ipc {
namespace {

TEST(FuzzCorpus, SeedsReadAsTheirNamesSay) {
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NORVANE_IPC_CORPUS_DIR)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string name = entry.path().filename().string();
    const auto result = read_data_detailed(text.str());
    if (name.starts_with("accept-")) {
      EXPECT_TRUE(std::holds_alternative<Data>(result))
          << name << ": " << std::get<ReadFailure>(result).description;
    } else {
      EXPECT_TRUE(name.starts_with("refuse-")) << name;
      EXPECT_TRUE(std::holds_alternative<ReadFailure>(result)) << name;
    }
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

}  // namespace
}  // namespace libkestrio::ipc
