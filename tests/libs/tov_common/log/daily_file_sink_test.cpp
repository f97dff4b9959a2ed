/*
 * Drives the log file sink through starts, daily rotation, retention and shared use, and checks
 * the names, contents and modes it leaves in a temporary folder. The tests control two times: the
 * fixed one given to the sink at opening, which names a file moved aside at start, and the one in
 * each record, which decides daily rotation. Destroying a sink ends its hold on the current file,
 * so a sink's lifetime decides whether another may rotate. Some cases change file owners or user
 * ids and so need root.
 */
#include "log/daily_file_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/trusted_folder.h"
#include "log/file_lock.h"
#include "log/line_formatter.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tov_common::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using norvane_test::read_file;

// Midnight UTC, so hour offsets read as times of day and day offsets land on the first instant of
// a day.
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
    // Rotation follows local days and names carry local times, so the zone is pinned before a sink
    // opens. This also undoes a zone that an earlier test set.
    setenv("TZ", "UTC0", 1);
    tzset();
    dir_ = root_.path() / "service";
  }

  // As the logger's set-up opens it: in the folder checked (and made) first.
  std::shared_ptr<DailyFileSink> open_sink(system_clock::time_point now, std::size_t keep = 31) {
    return open_sink_in(config::open_trusted_folder(dir_, root_.path(), true).fd, now, keep);
  }

  std::shared_ptr<DailyFileSink> open_sink_in(lib::UniqueFd folder, system_clock::time_point now,
                                              std::size_t keep = 31) {
    // The sink's clock stands still at now; later times reach it through the records alone. open
    // returns null on failure, which is passed on for the test to judge.
    auto sink = DailyFileSink::open(std::move(folder), dir_, "svc", keep, [now] { return now; });
    if (sink) sink->set_formatter(std::make_unique<LineFormatter>());
    return sink;
  }

  static lib::UniqueFd open_folder(const fs::path& dir) {
    return lib::UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  static void write(DailyFileSink& sink, system_clock::time_point when, const char* text) {
    // Calls the sink directly with a ready message, so the record carries the chosen time instead
    // of the present one.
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
  // The rotated file is named for the record that caused the rotation, 00:00:01 on the 5th, though
  // its contents are from the 4th.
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
  // A POSIX offset of +5 lies west of UTC. The sink opens at 01:00 local on the 4th; 04:00 UTC on
  // the 5th is still 23:00 on the 4th, and 05:00 UTC is local midnight.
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
  // The clock at start gives the name 09-00-00, which a file already bears, so the counter keeps
  // the first run from being overwritten.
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
  // 0277 takes even the owner's write bit, turning a requested 0600 into 0400, so the mode passed
  // at creation is not enough.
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
  // A rename here would leave the second sink writing into a file with a rotated name, so rotation
  // is put off to a later record. The old file therefore holds this record too, and its name gets
  // 01:00, the time of the record that finds it free.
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
  // The lock belongs to this opening of the file, so the sink meets it as another writer's
  // although both are in one process.
  const int holder = ::open(held.c_str(), O_RDWR | O_APPEND);
  ASSERT_EQ(lock_shared(holder, milliseconds{0}), SharedLock::taken);
  std::ofstream(dir_ / "svc_r2020-01-02_00-00-00.log") << "old\n";
  auto sink = open_sink(kDayOne);
  ASSERT_TRUE(sink);
  // After 31 rotations, 33 rotated files compete for 31 places. The held one stays although it is
  // the oldest, and the one next to it in age goes.
  for (int day = 1; day <= 31; ++day) write(*sink, kDayOne + days{day}, "record");
  const auto names = file_names(dir_);
  EXPECT_TRUE(names.contains(held.filename()));
  EXPECT_FALSE(names.contains("svc_r2020-01-02_00-00-00.log"));
  ::close(holder);
}

TEST_F(DailyFileSinkTest, CreatedFoldersArePrivateUnderAnyUmask) {
  // 0777 would leave new folders without a single permission bit, so their mode cannot come from
  // mkdir alone. Three levels are made here, and each must end up 0700.
  for (const mode_t mask : {0000, 0022, 0777}) {
    SCOPED_TRACE(mask);
    fs::remove_all(root_.path() / "logs");
    dir_ = root_.path() / "logs/app/service";
    const mode_t previous = ::umask(mask);
    auto sink = open_sink(kDayOne);
    ::umask(previous);
    ASSERT_TRUE(sink);
    EXPECT_EQ(mode_of(root_.path() / "logs"), 0700u);
    EXPECT_EQ(mode_of(root_.path() / "logs/app"), 0700u);
    EXPECT_EQ(mode_of(dir_), 0700u);
    EXPECT_EQ(mode_of(sink->current_path()), 0600u);
  }
}

// What another user (or a careless one) can leave at the current file's path.
struct Planted {
  const char* name;
  void (*plant)(const fs::path& victim, const fs::path& current);
};

const Planted kPlanted[] = {
    {"link", [](const fs::path& victim, const fs::path& current) { fs::create_symlink(victim, current); }},
    {"hard link", [](const fs::path& victim, const fs::path& current) { fs::create_hard_link(victim, current); }},
    {"file of another user",
     [](const fs::path&, const fs::path& current) {
       std::ofstream(current) << "theirs\n";
       // Giving a file away needs root. An assertion failing here ends this lambda alone but still
       // marks the test as failed.
       ASSERT_EQ(::chown(current.c_str(), 1001, 1001), 0);
       ASSERT_EQ(::chmod(current.c_str(), 0644), 0);
     }},
};

TEST_F(DailyFileSinkTest, WhatIsNotAFileOfOursAtTheCurrentPathIsMovedAsideUntouched) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path victim = root_.path() / "victim";
    fs::remove(victim);
    std::ofstream(victim) << "victim bytes\n";
    fs::permissions(victim, fs::perms(0644));
    const fs::path current = dir_ / "svc_rCURRENT.log";
    planted.plant(victim, current);
    // Read before the sink opens. For a link this is the victim's text, which must still be
    // readable through the moved link afterwards.
    const std::string planted_bytes = read_file(current);

    auto sink = open_sink(kDayOne);
    ASSERT_TRUE(sink);
    const auto notices = sink->take_notices();
    write(*sink, kDayOne + hours{1}, "logged");
    // Writing, truncating or changing the mode through either kind of link would show on the
    // victim, since both lead to the same inode.
    EXPECT_EQ(read_file(victim), "victim bytes\n");
    EXPECT_EQ(mode_of(victim), 0644u);
    EXPECT_FALSE(fs::is_symlink(current));
    EXPECT_EQ(mode_of(current), 0600u);
    EXPECT_EQ(read_file(current), "[2026-03-04 01:00:00.000000 +00:00] INFO [f.cpp:3] logged\n");

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("it was a link or not a file of ours"), std::string::npos) << notices[0];
    std::size_t moved = 0;
    for (const auto& name : file_names(dir_)) {
      if (!name.starts_with("svc_rCURRENT.log.untrusted-")) continue;
      ++moved;
      EXPECT_EQ(read_file(dir_ / name), planted_bytes);
    }
    EXPECT_EQ(moved, 1u);
  }
}

// An opening of the current file that holds the exclusive lock, as another process would.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
    // Zero start and length lock the whole file. An open file description lock also conflicts
    // between two openings in one process, which a classic fcntl lock does not, so the sink really
    // finds the file held.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    locked_ = ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~LockHolder() { release(); }
  bool locked() const { return locked_; }
  void release() {
    // Closing the sole descriptor drops the lock; the -1 then makes a second release, by the
    // destructor, do nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};

TEST_F(DailyFileSinkTest, CurrentFileHeldElsewhereIsWrittenBesideUntilItIsFree) {
  fs::create_directories(dir_);
  LockHolder holder(dir_ / "svc_rCURRENT.log");
  ASSERT_TRUE(holder.locked());
  const auto start = steady_clock::now();
  auto sink = open_sink(kDayOne);
  // The wait for the lock has to be bounded, since a start would otherwise hang for as long as the
  // other process keeps the file.
  EXPECT_LT(steady_clock::now() - start, seconds{3});
  ASSERT_TRUE(sink);
  const auto notices = sink->take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("is held by another process"), std::string::npos) << notices[0];
  const fs::path own = dir_ / ("svc_rCURRENT." + std::to_string(::getpid()) + ".log");
  EXPECT_EQ(sink->own_path(), own);

  write(*sink, kDayOne + hours{1}, "while held");
  EXPECT_NE(read_file(own).find("while held"), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "svc_rCURRENT.log"), "");
  write(*sink, kDayOne + hours{1} + seconds{1}, "still held");

  holder.release();
  // The first record after the release brings the earlier two over from the own file, ahead of
  // itself, and the own file then goes.
  write(*sink, kDayOne + hours{1} + seconds{2}, "free again");
  EXPECT_EQ(read_file(dir_ / "svc_rCURRENT.log"),
            "[2026-03-04 01:00:00.000000 +00:00] INFO [f.cpp:3] while held\n"
            "[2026-03-04 01:00:01.000000 +00:00] INFO [f.cpp:3] still held\n"
            "[2026-03-04 01:00:02.000000 +00:00] INFO [f.cpp:3] free again\n");
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(sink->own_path().empty());
}

// The name a file rotated at the UTC time takes.
std::string rotated_name(system_clock::time_point when) {
  // UTC agrees with the sink's local names because SetUp pins the zone.
  const std::time_t whole = system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[64];
  const auto length = std::strftime(text, sizeof text, "svc_r%Y-%m-%d_%H-%M-%S.log", &utc);
  return std::string(text, length);
}

ino_t inode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Another user who may rename what stands beside the log folder exchanges it, in a tight loop,
// with a folder of theirs and with a link to a folder of root's. Starts (each rotating the file
// an earlier one left) and daily rotations open, rename, list and remove only in the folder
// they were given: nothing is made or removed in the other two, and every rotation is there.
TEST_F(DailyFileSinkTest, FolderSwappedDuringStartsAndRotationsGetsEveryFileAndNoOtherDoes) {
  constexpr uid_t kOther = 1001;
  fs::permissions(root_.path(), fs::perms(0755));
  const fs::path area = root_.path() / "area";
  const fs::path theirs = area / "theirs";
  const fs::path link = area / "link";
  const fs::path victim = root_.path() / "victim";
  dir_ = area / "service";
  fs::create_directories(dir_);
  fs::create_directories(theirs);
  fs::create_directories(victim);
  fs::permissions(dir_, fs::perms::owner_all);
  fs::permissions(victim, fs::perms::owner_all);
  fs::create_directory_symlink(victim, link);
  // Renaming needs write access to the parent, so the other user can move the service folder
  // although root owns it and keeps it closed.
  ASSERT_EQ(::chown(area.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
  // Old logs by name, which a listing of the wrong folder would count and remove.
  std::set<std::string> planted;
  for (int day = 1; day <= 40; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "svc_r2020-01-01_00-00-%02d.log", day);
    planted.insert(name);
    std::ofstream(theirs / name) << "theirs\n";
    std::ofstream(victim / name) << "root's\n";
  }
  // Names change hands during the swapping, so the folders are told apart by inode.
  const ino_t own = inode_of(dir_);
  const ino_t their_inode = inode_of(theirs);
  // Opened before the swapping starts; the descriptor stays with this folder whatever name it is
  // given.
  const lib::UniqueFd checked = open_folder(dir_);

  int ready[2];
  // A byte through this pipe tells the parent that an exchange has succeeded, so the starts below
  // run against a live swapper rather than before it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(1);
    for (bool told = false;;) {
      for (const fs::path& other : {theirs, link}) {
        // The exchange is atomic, so the path is at no moment absent: an open by path would hit
        // one folder or the other.
        if (::renameat2(AT_FDCWD, dir_.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
          continue;
        }
        if (!told) told = ::write(ready[1], "1", 1) == 1;
        ::renameat2(AT_FDCWD, dir_.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
      }
    }
  }
  ::close(ready[1]);
  pollfd swapping{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&swapping, 1, 10000), 1);
  ::close(ready[0]);

  constexpr int kStarts = 60;
  for (int start = 0; start < kStarts; ++start) {
    const auto day = kDayOne + days{2 * start};
    // The sink takes ownership of its descriptor, so each start gets a duplicate.
    auto sink = open_sink_in(lib::UniqueFd(::dup(checked.get())), day);
    ASSERT_TRUE(sink) << start;
    write(*sink, day + hours{1}, "started");
    write(*sink, day + days{1}, "rotated");
  }
  norvane_test::stop_child(swapper);

  // The swapper may be stopped between two exchanges, which leaves either arrangement. inode_of
  // follows links, so the link has to be skipped; two real folders remain.
  std::map<ino_t, fs::path> folders;
  for (const fs::path& entry : {dir_, theirs, link}) {
    if (!fs::is_symlink(entry)) folders[inode_of(entry)] = entry;
  }
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(file_names(folders[their_inode]), planted);
  EXPECT_EQ(file_names(victim), planted);
  // Every start's and day's file, the newest kept, in the folder the sinks were given: start k
  // moved the file left at day 2k aside, then rotated at day 2k + 1.
  const fs::path service = folders[own];
  std::set<std::string> kept{"svc_rCURRENT.log"};
  // The 60 starts cover days 0 to 119 and rotate on days 1 to 119, so the newest 31 are days 89 to
  // 119. Start 44 wrote "started" on day 88 and rotated it away at day 89; its next record,
  // "rotated", was moved aside by start 45 at day 90.
  for (int day = 2 * kStarts - 31; day < 2 * kStarts; ++day) {
    const std::string name = rotated_name(kDayOne + days{day});
    kept.insert(name);
    EXPECT_NE(read_file(service / name).find(day % 2 == 1 ? "started" : "rotated"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(file_names(service), kept);
  EXPECT_NE(read_file(service / "svc_rCURRENT.log").find("rotated"), std::string::npos);
}

// A folder removed after it was checked gets no file, nor does what stands at its path now.
TEST_F(DailyFileSinkTest, FailsWhenItsFolderIsGone) {
  fs::create_directories(dir_);
  lib::UniqueFd checked = open_folder(dir_);
  fs::remove(dir_);
  fs::create_directory(dir_);
  // The descriptor refers to the removed folder, in which nothing can be created. Falling back to
  // the path would put a file into the new folder, which has to stay empty.
  EXPECT_EQ(open_sink_in(std::move(checked), kDayOne), nullptr);
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(open_sink_in(lib::UniqueFd(), kDayOne), nullptr);
}

}  // namespace
}  // namespace tov_common::log
