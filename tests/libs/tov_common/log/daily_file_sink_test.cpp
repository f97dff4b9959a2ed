#include "log/daily_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "log/file_lock.h"
#include "log/line_formatter.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tov_common::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using norvane_test::read_file;

const system_clock::time_point kDayOne = sys_days{year{2026} / 3 / 4};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::set<std::string> file_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class DailyFileSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    dir_ = root_.path() / "service";
  }

  std::shared_ptr<DailyFileSink> open_sink(system_clock::time_point now, std::size_t keep = 31) {
    auto sink = DailyFileSink::open(dir_, "svc", keep, [now] { return now; });
    if (sink) sink->set_formatter(std::make_unique<LineFormatter>());
    return sink;
  }

  static void write(DailyFileSink& sink, system_clock::time_point when, const char* text) {
    sink.log(spdlog::details::log_msg(when, spdlog::source_loc{"f.cpp", 3, "g"}, "t",
                                      spdlog::level::info, text));
  }

  norvane_test::TempDir root_{"norvane-log-sink"};
  fs::path dir_;
};

TEST_F(DailyFileSinkTest, WritesEachRecordAtOnceToTheCurrentFile) {
  auto sink = open_sink(kDayOne);
  ASSERT_TRUE(sink);
  write(*sink, kDayOne + hours{1}, "first");
  EXPECT_EQ(sink->current_path(), dir_ / "svc_rCURRENT.log");
  EXPECT_EQ(read_file(dir_ / "svc_rCURRENT.log"),
            "[2026-03-04 01:00:00.000000 +00:00] INFO [f.cpp:3] first\n");
}

TEST_F(DailyFileSinkTest, RotatesAtTheFirstRecordOfALaterLocalDay) {
  auto sink = open_sink(kDayOne + hours{8});
  ASSERT_TRUE(sink);
  write(*sink, kDayOne + hours{23} + minutes{59} + seconds{59}, "late");
  EXPECT_EQ(file_names(dir_), (std::set<std::string>{"svc_rCURRENT.log"}));

  write(*sink, kDayOne + days{1} + seconds{1}, "next day");
  EXPECT_EQ(file_names(dir_),
            (std::set<std::string>{"svc_rCURRENT.log", "svc_r2026-03-05_00-00-01.log"}));
  EXPECT_NE(read_file(dir_ / "svc_r2026-03-05_00-00-01.log").find("late"), std::string::npos);
  const auto current = read_file(dir_ / "svc_rCURRENT.log");
  EXPECT_NE(current.find("next day"), std::string::npos);
  EXPECT_EQ(current.find("late"), std::string::npos);
}

TEST_F(DailyFileSinkTest, LocalDayNotUtcDayDecides) {
  setenv("TZ", "XST+5", 1);  // local midnight is 05:00 UTC
  tzset();
  auto sink = open_sink(kDayOne + hours{6});
  ASSERT_TRUE(sink);
  write(*sink, kDayOne + days{1} + hours{4}, "same local day");
  EXPECT_EQ(file_names(dir_).size(), 1u);
  write(*sink, kDayOne + days{1} + hours{5}, "next local day");
  EXPECT_EQ(file_names(dir_).size(), 2u);
}

TEST_F(DailyFileSinkTest, KeepsTheNewestRotatedFilesOnly) {
  auto sink = open_sink(kDayOne);
  ASSERT_TRUE(sink);
  std::ofstream(dir_ / "other_r2020-01-01_00-00-00.log") << "another program";
  std::ofstream(dir_ / "svc_notes.log") << "not rotated";
  for (int day = 1; day <= 40; ++day) write(*sink, kDayOne + days{day}, "record");

  const auto names = file_names(dir_);
  int rotated = 0;
  for (const auto& name : names) rotated += name.starts_with("svc_r2026") ? 1 : 0;
  EXPECT_EQ(rotated, 31);
  EXPECT_FALSE(names.contains("svc_r2026-03-13_00-00-00.log"));  // the 9th rotation
  EXPECT_TRUE(names.contains("svc_r2026-03-14_00-00-00.log"));   // the 10th: oldest kept
  EXPECT_TRUE(names.contains("svc_rCURRENT.log"));
  EXPECT_TRUE(names.contains("other_r2020-01-01_00-00-00.log"));
  EXPECT_TRUE(names.contains("svc_notes.log"));
}

TEST_F(DailyFileSinkTest, RestartMovesTheEarlierCurrentFileAsideWithARestartCounter) {
  const auto now = kDayOne + hours{9};
  fs::create_directories(dir_);
  std::ofstream(dir_ / "svc_rCURRENT.log") << "second run\n";
  std::ofstream(dir_ / "svc_r2026-03-04_09-00-00.log") << "first run\n";

  auto sink = open_sink(now);
  ASSERT_TRUE(sink);
  EXPECT_EQ(read_file(dir_ / "svc_r2026-03-04_09-00-00.log"), "first run\n");
  EXPECT_EQ(read_file(dir_ / "svc_r2026-03-04_09-00-00.restart-0001.log"), "second run\n");
  EXPECT_EQ(read_file(dir_ / "svc_rCURRENT.log"), "");
}

TEST_F(DailyFileSinkTest, FilesAreOwnerOnlyWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0277}) {
    fs::remove_all(dir_);
    const mode_t previous = umask(mask);
    auto sink = open_sink(kDayOne);
    umask(previous);
    ASSERT_TRUE(sink) << mask;
    write(*sink, kDayOne + days{1}, "rotated");
    EXPECT_EQ(mode_of(dir_ / "svc_rCURRENT.log"), 0600u) << mask;
    EXPECT_EQ(mode_of(dir_ / "svc_r2026-03-05_00-00-00.log"), 0600u) << mask;
  }
  // A current file an earlier run left readable by others.
  chmod((dir_ / "svc_rCURRENT.log").c_str(), 0666);
  EXPECT_TRUE(open_sink(kDayOne + days{2}));
  EXPECT_EQ(mode_of(dir_ / "svc_rCURRENT.log"), 0600u);
}

TEST_F(DailyFileSinkTest, StartBesideALiveWriterAppendsToItsFile) {
  auto running = open_sink(kDayOne);
  ASSERT_TRUE(running);
  write(*running, kDayOne + hours{1}, "running");
  for (int start = 0; start < 3; ++start) {
    auto refused = open_sink(kDayOne + hours{2});
    ASSERT_TRUE(refused);
    write(*refused, kDayOne + hours{2}, "refused");
  }
  write(*running, kDayOne + hours{3}, "still running");
  EXPECT_EQ(file_names(dir_), (std::set<std::string>{"svc_rCURRENT.log"}));
  const auto text = read_file(dir_ / "svc_rCURRENT.log");
  EXPECT_NE(text.find("running\n"), std::string::npos) << text;
  EXPECT_NE(text.find("refused\n"), std::string::npos) << text;
  EXPECT_NE(text.find("still running\n"), std::string::npos) << text;
}

TEST_F(DailyFileSinkTest, DailyRotationWaitsUntilNoOtherWriterHoldsTheFile) {
  auto first = open_sink(kDayOne);
  auto second = open_sink(kDayOne);
  ASSERT_TRUE(first && second);
  write(*first, kDayOne + days{1}, "next day, shared");
  EXPECT_EQ(file_names(dir_), (std::set<std::string>{"svc_rCURRENT.log"}));
  second.reset();
  write(*first, kDayOne + days{1} + hours{1}, "next day, alone");
  EXPECT_EQ(file_names(dir_),
            (std::set<std::string>{"svc_rCURRENT.log", "svc_r2026-03-05_01-00-00.log"}));
  EXPECT_NE(read_file(dir_ / "svc_r2026-03-05_01-00-00.log").find("next day, shared"),
            std::string::npos);
  EXPECT_NE(read_file(dir_ / "svc_rCURRENT.log").find("next day, alone"), std::string::npos);
}

TEST_F(DailyFileSinkTest, RetentionKeepsARotatedFileALiveWriterHolds) {
  fs::create_directories(dir_);
  const fs::path held = dir_ / "svc_r2020-01-01_00-00-00.log";
  std::ofstream(held) << "still written\n";
  const int holder = ::open(held.c_str(), O_RDWR | O_APPEND);
  ASSERT_TRUE(lock_shared(holder));
  std::ofstream(dir_ / "svc_r2020-01-02_00-00-00.log") << "old\n";
  auto sink = open_sink(kDayOne);
  ASSERT_TRUE(sink);
  for (int day = 1; day <= 31; ++day) write(*sink, kDayOne + days{day}, "record");
  const auto names = file_names(dir_);
  EXPECT_TRUE(names.contains(held.filename()));
  EXPECT_FALSE(names.contains("svc_r2020-01-02_00-00-00.log"));
  ::close(holder);
}

TEST_F(DailyFileSinkTest, FailsWhenTheDirectoryCannotBeCreated) {
  fs::create_directories(dir_.parent_path());
  std::ofstream(dir_) << "a file where the directory should be";
  EXPECT_EQ(open_sink(kDayOne), nullptr);
}

}  // namespace
}  // namespace tov_common::log
