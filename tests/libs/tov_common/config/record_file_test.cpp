/*
 * Exercises the loading and storing of one TOML record: the round trip, replacement of the file as
 * a whole, modes, removal of leftover temporary files, and what happens to files and folders that
 * other users could change. A one-field record with its own reader and writer stands for the real
 * ones, and the fixture supplies a temporary home and a log capture. Results are judged by the
 * loaded value, the folder's entries and the exact log text. Changes a process cannot easily undo,
 * such as a limit, a system call filter or another user id, are made in a child. Changing owners
 * and users requires running as root.
 */
#include "config/record_file.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_folder.h"
#include "config/paths.h"
#include "config/stale_temporaries.h"
#include "config/toml_writer.h"
#include "lib/unique_fd.h"
#include "log/setup_logging.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::file_mode;
using config_test::LogCapture;
using config_test::read_file;
using config_test::TempHome;
using config_test::write_file;

// The default name is not empty, so a load that fell back to defaults can be told from one that
// read an empty string.
struct Sample {
  std::string name = "default";
  bool operator==(const Sample&) const = default;
};

std::optional<Sample> read_sample(const toml::table& table) {
  // Lets a file that parses as TOML still be refused by its reader, which is the "reader rejects"
  // case of the load failures.
  if (table.contains("reject")) return std::nullopt;
  Sample sample;
  // A missing name, or one that is not a string, keeps the default instead of failing the load.
  if (auto name = table["name"].value<std::string>()) sample.name = *name;
  return sample;
}

std::string write_sample(const Sample& sample) {
  TomlWriter writer;
  writer.text("name", sample.name);
  return writer.str();
}

// Both helpers use the suffix _s, so the file is Norvane_s.toml and log lines speak of the "_s
// config".
Sample load() { return load_record_file<Sample>("_s", read_sample); }
void store(const Sample& sample) { store_record_file<Sample>("_s", sample, write_sample); }

class RecordFileTest : public ::testing::Test {
 protected:
  // Computed anew on each call, because HOME and the application name can change within a test.
  std::filesystem::path path() const { return config_file_path("_s"); }
  TempHome home_;
  // Captures from construction on, so a test that compares the exact text after a noisy set-up has
  // to clear it first.
  LogCapture log_;
};

TEST_F(RecordFileTest, StoreThenLoadGivesTheRecordBack) {
  // Quotes, a backslash and a line break must be escaped in a TOML basic string; written raw, they
  // would end the string early or make it invalid.
  store({"stored \"value\" \\ with\nescapes"});
  EXPECT_EQ(load().name, "stored \"value\" \\ with\nescapes");
  EXPECT_EQ(log_.text(), "");
}

TEST_F(RecordFileTest, MissingFileGivesDefaultsSilentlyAndCreatesNothing) {
  EXPECT_EQ(load(), Sample{});
  EXPECT_FALSE(std::filesystem::exists(path()));
  // A load must not make the folder either; creating the chain is left to a store.
  EXPECT_FALSE(std::filesystem::exists(config_dir("")));
  EXPECT_EQ(log_.text(), "");
}

TEST_F(RecordFileTest, LeadingByteOrderMarkIsSkipped) {
  write_file(path(), "\xEF\xBB\xBFname = \"bom\"\n");
  EXPECT_EQ(load().name, "bom");
}

TEST_F(RecordFileTest, StoredFileIsOwnerOnlyUnderAnyUmask) {
  // The two extremes matter most. Mask 0000 removes nothing, so a mode that is too wide would
  // show, and 0777 removes every bit, so 0600 can result only if the mode is set explicitly after
  // creation.
  for (const mode_t mask : {0000, 0022, 0077, 0777}) {
    const mode_t previous = umask(mask);
    // The folders must be made again under the current mask; existing ones would keep the modes of
    // the previous round.
    std::filesystem::remove_all(home_.path() / "Library");
    store({"x"});
    umask(previous);
    EXPECT_EQ(file_mode(path()), 0600u) << "umask " << mask;
    for (const auto& folder : {home_.path() / "Library", home_.path() / "Library/Preferences",
                               config_dir("")}) {
      EXPECT_EQ(file_mode(folder), 0700u) << folder << " umask " << mask;
    }
  }
}

TEST_F(RecordFileTest, StoreReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  const auto victim = home_.path() / "victim";
  write_file(victim, "untouched");
  std::filesystem::create_directories(config_dir(""));
  std::filesystem::create_symlink(victim, path());
  // A rename replaces the link itself, whereas opening the path for writing would follow it and
  // overwrite the victim.
  store({"new"});
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(load().name, "new");
}

// Returns a set because directory iteration has no defined order.
std::set<std::string> entries_of(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

TEST_F(RecordFileTest, StoreLeavesNoTemporaryFileBehind) {
  store({"a"});
  store({"b"});
  EXPECT_EQ(entries_of(config_dir("")).size(), 1u);
}

TEST_F(RecordFileTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  store({"old"});
  const std::string old_text = read_file(path());
  // The limit and the ignored signal would otherwise affect all later tests, so they are confined
  // to a child. By default SIGXFSZ ends the process; once it is ignored, a write past the limit
  // fails with an error the store can report.
  config_test::run_in_child([&] {
    // Writes past 64 bytes fail as the disk being full would.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    LogCapture log;
    // A name of 1000 characters is far over the 64-byte limit, so the write breaks off in the
    // temporary file before it can replace the record.
    store({std::string(1000, 'n')});
    EXPECT_EQ(log.text(), "tov_common::config|error|Failed to store _s config: " +
                              std::string(kFailedToWriteFile) + "\n");
  });
  EXPECT_EQ(read_file(path()), old_text);
  EXPECT_EQ(entries_of(config_dir("")), std::set<std::string>{path().filename()});
}

// A process killed at any moment of a store leaves the file holding one whole content.
TEST_F(RecordFileTest, StoreKilledAtRandomMomentsLeavesOneWholeContent) {
  // The long text takes enough writing for a kill to land in the middle. The texts differ so much
  // in length that a cut or mixed file equals neither.
  const Sample long_sample{std::string(200000, 'l')};
  const Sample short_sample{"s"};
  const std::string texts[] = {write_sample(long_sample), write_sample(short_sample)};
  // Puts a whole file in place before the first kill, so the read after it finds one even if the
  // child died before finishing a store.
  store(short_sample);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 20000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int kills = 0;
  // Stops after 200 kills or four seconds, whichever comes first. The check for at least 10 kills
  // after the loop keeps a very slow machine from passing with hardly a trial.
  for (; kills < 200 && std::chrono::steady_clock::now() < end; ++kills) {
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop, so it cannot run on into the parent's checks; only the
    // signal ends it.
    if (child == 0) {
      for (;;) {
        store(long_sample);
        store(short_sample);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child makes sure that it writes no more before the file is read, and that its
    // process id counts as ended when the last store looks for leftovers.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string text = read_file(path());
    ASSERT_TRUE(text == texts[0] || text == texts[1])
        << "after kill " << kills << ": " << text.size() << " bytes";
  }
  EXPECT_GE(kills, 10);
  // The next store removes the temporary files the killed writers left.
  store(short_sample);
  EXPECT_EQ(entries_of(config_dir("")), std::set<std::string>{path().filename()});
}

// From now on fsync fails with EIO in this process (fdatasync still works).
bool fail_fsync() {
  // Loads the system call number and compares it with fsync. On a match the jump offset is 0 and
  // the next instruction returns EIO; otherwise it is 1, which skips to the instruction that
  // allows the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The kernel requires no_new_privs before a process without CAP_SYS_ADMIN may install a filter.
  // An installed filter cannot be removed, so this belongs in a child.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(RecordFileTest, FailedDirectorySyncAfterTheRenameIsLoggedAsSuch) {
  store({"old"});
  config_test::run_in_child([&] {
    // The file's own data must go to disk through fdatasync, or the store would already fail
    // there. With the filter on, the sync of the directory is the step that fails.
    ASSERT_TRUE(fail_fsync());
    LogCapture log;
    store({"new"});
    EXPECT_EQ(log.text(),
              "tov_common::config|error|Stored _s config, but failed to sync its directory: "
              "Input/output error\n");
  });
  // The rename had taken effect before the failure, so the new content counts although the store
  // logged an error.
  EXPECT_EQ(load().name, "new");
}

// The id of a process that has ended.
pid_t gone_pid() {
  // The child has to be reaped before its id is returned: until then it stays a zombie, and its id
  // still looks alive to a check by signal.
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output inherited from the parent.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Backdates a file by two minutes. In the cases below this is old enough for a temporary file to
// be removed although the process in its name is still running.
void make_old(const std::filesystem::path& file) {
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
}

TEST_F(RecordFileTest, StaleTemporaryFilesAreRemovedBeforeAStoreAndAtStart) {
  const auto dir = config_dir("");
  // Temporary names consist of the record's name, a dot, and a process id followed by two more
  // numbers. The id is what ties a leftover to its writer.
  const std::string gone = std::to_string(gone_pid()) + "_7_1";
  const std::string live = std::to_string(getpid()) + "_7_1";
  struct Case {
    std::string name;
    bool old;
    bool removed_by_store;  // of the record _s
    bool removed_at_start;  // of any record
  };
  // A leftover goes when its writer has ended or when it is old, so the fresh file of this live
  // process stays. A store sweeps its own record's names, which leaves Norvane2 to the start. The
  // .bak file lacks the form of a temporary name, and Other belongs to no record here, so both
  // stay even at the start.
  const Case cases[] = {
      {"Norvane_s." + gone, false, true, true},
      {"Norvane_s." + live, false, false, false},
      {"Norvane_s." + live + "2", true, true, true},
      {"Norvane2." + gone, false, false, true},
      {"Norvane_s.toml.bak", true, false, false},
      {"Other." + gone, false, false, false},
  };
  for (const Case& c : cases) {
    write_file(dir / c.name, "partial");
    if (c.old) make_old(dir / c.name);
  }
  store({"x"});
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed_by_store) << c.name;
  }
  // The store has already removed some of the files, so all are planted again before the sweep at
  // start is judged.
  for (const Case& c : cases) {
    write_file(dir / c.name, "partial");
    if (c.old) make_old(dir / c.name);
  }
  prepare_config_folder();
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed_at_start) << c.name;
  }
  EXPECT_EQ(load().name, "x");
}

// The sweep works in the folder it was given, whatever its path names by then.
TEST_F(RecordFileTest, StaleTemporariesAreRemovedFromTheOpenFolderOnly) {
  const auto dir = config_dir("").parent_path();
  const auto moved = dir.parent_path() / "moved";
  const std::string stale = "Norvane_s." + std::to_string(gone_pid()) + "_7_1";
  write_file(dir / stale, "partial");
  // The descriptor stays bound to this folder through the rename below, while the old path soon
  // names a different one.
  const lib::UniqueFd opened(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::filesystem::rename(dir, moved);
  // Puts a file of the same name at the old path. A sweep that went by path would delete this one
  // and miss the one in the moved folder.
  write_file(dir / stale, "partial");
  // The callback gets the part of the name before the temporary suffix and decides whether the
  // file is a candidate.
  remove_stale_temporaries(opened.get(),
                           [](const std::string& name) { return name == "Norvane_s"; });
  EXPECT_FALSE(std::filesystem::exists(moved / stale));
  EXPECT_TRUE(std::filesystem::exists(dir / stale));
}

TEST_F(RecordFileTest, LooseFoldersOfOursAreTightenedOnceAtStart) {
  store({"x"});
  const auto dir = config_dir("").parent_path();
  const auto preferences = dir.parent_path();
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  // Mode 0775 counts as loose because the group may write, even though others may not.
  std::filesystem::permissions(preferences, std::filesystem::perms(0775));
  log_.clear();
  prepare_config_folder();
  EXPECT_EQ(file_mode(dir), 0700u);
  EXPECT_EQ(file_mode(preferences), 0700u);
  // The warnings come from the outer folder inwards, and Library is not named because the store
  // made it with mode 0700.
  EXPECT_EQ(log_.text(), "tov_common::config|warning|Folder " + preferences.string() +
                             " was writable by other users; its mode is now 0700\n"
                             "tov_common::config|warning|Folder " + dir.string() +
                             " was writable by other users; its mode is now 0700\n");
  log_.clear();
  // Once tightened, the folders give no further cause for a warning, so a normal start stays
  // silent.
  prepare_config_folder();
  EXPECT_EQ(log_.text(), "");
}

// The entries that stand aside after a walk or a load: the untrusted names in the folder.
std::vector<std::filesystem::path> moved_aside(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".untrusted-") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Leaves a socket bound at the path.
bool bind_socket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds, and the structure is zeroed, so the path
  // stays terminated. The test's path must fit into sun_path for the socket to appear where it is
  // expected.
  path.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  // Closing the descriptor leaves the socket's entry in the folder, and that entry is what the
  // test needs.
  close(fd);
  return bound;
}

// What another user could have written, anywhere from the home directory down to the record,
// is never read: it is moved aside untouched and the record reads as its defaults.
TEST_F(RecordFileTest, WhatAnotherUserCouldWriteIsMovedAsideAndNotRead) {
  const auto record = path();
  const auto folder = record.parent_path();
  const auto preferences = folder.parent_path();
  // The planted text is a valid record, so had it been read, its name would show up in the loaded
  // sample instead of the default.
  const auto plant = [](const std::filesystem::path& p) {
    write_file(p, "name = \"attacker\"\n");
  };
  const auto owned_by_other = [](const std::filesystem::path& p) {
    ASSERT_EQ(chown(p.c_str(), 1001, 1001), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::filesystem::path moved;  // the entry that goes aside
  };
  const Case cases[] = {
      {"record of another user", [&] { plant(record); owned_by_other(record); }, record},
      {"record others may write",
       [&] { plant(record); std::filesystem::permissions(record, std::filesystem::perms(0666)); },
       record},
      {"record is a link",
       [&] {
         plant(folder / "elsewhere");
         std::filesystem::create_symlink(folder / "elsewhere", record);
       },
       record},
      {"record is a hard link",
       [&] {
         plant(folder / "elsewhere");
         // A hard link is an ordinary file to its type and owner; its link count, 2 here, is what
         // gives it away.
         std::filesystem::create_hard_link(folder / "elsewhere", record);
       },
       record},
      {"record is a socket",
       [&] {
         std::filesystem::create_directories(folder);
         ASSERT_TRUE(bind_socket(record));
       },
       record},
      {"record is a FIFO",
       [&] {
         std::filesystem::create_directories(folder);
         // A plain blocking open of a FIFO for reading waits for a writer, so a load that did this
         // would hang the test rather than fail it.
         ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
       },
       record},
      {"record is a folder", [&] { std::filesystem::create_directories(record); }, record},
      {"folder of another user", [&] { plant(record); owned_by_other(folder); }, folder},
      {"folder is a link",
       [&] {
         std::filesystem::create_directories(home_.path() / "planted");
         // The record behind the link has the expected file name, so following the link would find
         // it. The end of the loop checks that it still holds its planted text.
         plant(home_.path() / "planted" / record.filename());
         std::filesystem::create_directories(preferences);
         std::filesystem::create_directory_symlink(home_.path() / "planted", folder);
       },
       folder},
      {"folder is a file",
       [&] {
         std::filesystem::create_directories(preferences);
         write_file(folder, "");
       },
       folder},
      {"ancestor of another user",
       [&] { plant(record); owned_by_other(preferences); }, preferences},
  };
  for (const Case& c : cases) {
    // Entries moved aside in the previous case lie below these folders and would upset the count
    // of exactly one.
    std::filesystem::remove_all(home_.path() / "Library");
    std::filesystem::remove_all(home_.path() / "planted");
    c.prepare();
    log_.clear();
    EXPECT_EQ(load(), Sample{}) << c.name;
    EXPECT_TRUE(log_.contains("tov_common::config|warning|Moved " + c.moved.string() + " aside to " +
                              c.moved.string() + ".untrusted-"))
        << c.name << ": " << log_.text();
    // Moving something aside is reported as a warning; the load that follows then finds no file,
    // which is no error.
    EXPECT_FALSE(log_.contains("|error|")) << c.name << ": " << log_.text();
    EXPECT_EQ(moved_aside(c.moved.parent_path()).size(), 1u) << c.name;
    // A store then makes the chain and the record anew, ours alone.
    store({"own"});
    EXPECT_EQ(load().name, "own") << c.name;
    EXPECT_EQ(file_mode(record), 0600u) << c.name;
    const auto planted = home_.path() / "planted" / record.filename();
    if (std::filesystem::exists(planted)) {
      EXPECT_EQ(read_file(planted), "name = \"attacker\"\n") << c.name;
    }
  }
}

// A home directory of another user cannot be moved aside: nothing below it is read or written,
// and the start is refused with the path and its owner.
TEST_F(RecordFileTest, HomeOfAnotherUserIsRefused) {
  write_file(path(), "name = \"attacker\"\n");
  ASSERT_EQ(chown(home_.path().c_str(), 1001, 1001), 0);
  // The result is empty when the start may go on and holds the reason when it may not.
  const auto refusal = prepare_config_folder();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(*refusal, "Refusing folder " + home_.path().string() + ": it belongs to uid 1001, not to uid 0 or root");
  EXPECT_EQ(load(), Sample{});
  // The store is held back as well: the planted file keeps its text instead of being replaced.
  store({"own"});
  EXPECT_EQ(read_file(path()), "name = \"attacker\"\n");
}

// A home directory, or a folder above it, that others may write lets them rename what it holds
// (`mv ~/Library ~/stolen`, and the next start would make everything anew): the start is
// refused, naming the folder and its mode, and nothing below is made or moved. A sticky bit
// keeps others off what is ours, and is trusted.
TEST_F(RecordFileTest, HomeOrFolderAboveItThatOthersMayWriteRefusesTheStart) {
  const auto above = home_.path();
  const auto home = above / "home";
  // HOME may name the folder through a link elsewhere.
  const norvane_test::TempDir links;
  const auto link = links.path() / "home";
  // Made once, before its target exists. A symbolic link holds just a path, so it stays valid for
  // the home folder that each case creates anew.
  std::filesystem::create_directory_symlink(home, link);
  struct Case {
    const char* name;
    mode_t above_mode;
    mode_t home_mode;
    std::filesystem::path refused;  // empty when the start goes on
    const char* mode_text;
    bool through_link = false;
  };
  // A group write bit alone is enough for a refusal. With HOME given as a link, the folders around
  // the link's target are judged, so the message names the real folder above. In the sticky rows
  // the same write bits are accepted.
  const Case cases[] = {
      {"home others may write", 0755, 0777, home, "0777"},
      {"home its group may write", 0755, 0775, home, "0775"},
      {"folder above others may write", 0777, 0755, above, "0777"},
      {"home through a link, in a folder others may write", 0777, 0755, above, "0777", true},
      {"sticky home", 0755, 01777, {}, ""},
      {"sticky folder above", 01777, 0755, {}, ""},
      {"home through a link", 0755, 0755, {}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left this folder open to others, in which case the store below
    // would be refused. Each case therefore starts closed and opens up only after the record is in
    // place.
    ASSERT_EQ(chmod(above.c_str(), 0700), 0);
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    setenv("HOME", (c.through_link ? link : home).c_str(), 1);
    store({"kept"});
    ASSERT_EQ(chmod(above.c_str(), c.above_mode), 0);
    ASSERT_EQ(chmod(home.c_str(), c.home_mode), 0);
    // Another user tries to move Library away. This can work only where home is writable for
    // others without a sticky bit, so the outcome differs from case to case and is not checked.
    config_test::run_as_user(1001, 1001, [&] {
      (void)rename((home / "Library").c_str(), (home / "stolen").c_str());
    });
    // Taken after that attempt, so the later comparison covers what the start did and not what the
    // other user did.
    const auto before = norvane_test::paths_below(home);
    // The service's start: its log, then its configuration folder.
    config_test::run_in_child([&] {
      // Logging is set up before the folder check, as its state is process-wide and stays within
      // the child.
      log::setup_logging("service");
      const auto refusal = prepare_config_folder();
      if (c.refused.empty()) {
        EXPECT_EQ(refusal, std::nullopt);
        // In the accepted cases Library must still be in place, with the record stored before the
        // modes were loosened.
        EXPECT_EQ(load().name, "kept");
      } else {
        EXPECT_EQ(refusal, "Refusing folder " + c.refused.string() + ": its mode " + c.mode_text +
                               " lets other users write it");
        EXPECT_EQ(load(), Sample{});
        store({"new"});
      }
    });
    // The log folder also lies below home, so an unchanged listing shows that logging created
    // nothing there either.
    if (!c.refused.empty()) EXPECT_EQ(norvane_test::paths_below(home), before);
  }
  ASSERT_EQ(chmod(above.c_str(), 0700), 0);
}

// Each load failure logs its text after the path and yields the defaults.
TEST_F(RecordFileTest, LoadFailuresLogTheirTextAndGiveDefaults) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    const char* failure;
  };
  // The first three rows are text that yields no usable record. Invalid UTF-8 is reported as a
  // failure to read, not as bad TOML.
  const Case cases[] = {
      {"not TOML", [](const auto& p) { write_file(p, "name = = 1\n"); }, kBadTomlData},
      {"duplicate key", [](const auto& p) { write_file(p, "name = \"a\"\nname = \"b\"\n"); },
       kBadTomlData},
      {"reader rejects", [](const auto& p) { write_file(p, "reject = true\n"); }, kBadTomlData},
      {"not UTF-8", [](const auto& p) { write_file(p, "name = \"\xff\"\n"); }, kFailedToReadFile},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home_.path() / "Library");
    c.prepare(path());
    log_.clear();
    EXPECT_EQ(load(), Sample{}) << c.name;
    // Compares the whole log, so a failure must give exactly one line and nothing from a second
    // attempt.
    EXPECT_EQ(log_.text(), "tov_common::config|error|Failed to load config '" + path().string() +
                               "': " + c.failure + "\n")
        << c.name;
  }
}

TEST_F(RecordFileTest, FailedStoreLogsAndLeavesTheOldFileWhole) {
  store({"old"});
  const std::string old_text = read_file(path());
  // The byte ff cannot occur in UTF-8, so the record fails while being turned into text and the
  // old file keeps its content.
  store({"bad \xff text"});
  EXPECT_EQ(read_file(path()), old_text);
  EXPECT_TRUE(log_.contains(
      "tov_common::config|error|Failed to store _s config: " + std::string(kFailedToSerialize)));
}

TEST_F(RecordFileTest, StoreFailuresLogTheirText) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    const char* failure;
  };
  const Case cases[] = {
      {"target is a directory",
       [](const auto& p) { std::filesystem::create_directories(p / "inner"); },
       kFailedToWriteFile},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home_.path() / "Library");
    c.prepare(path());
    log_.clear();
    store({"x"});
    EXPECT_EQ(log_.text(),
              std::string("tov_common::config|error|Failed to store _s config: ") + c.failure + "\n")
        << c.name;
    if (std::filesystem::is_directory(path().parent_path())) {
      EXPECT_EQ(entries_of(path().parent_path()), std::set<std::string>{path().filename()})
          << c.name;
    }
  }
}

TEST_F(RecordFileTest, UnwritableDirectoryFailsToOpenTheTemporaryFile) {
  store({"old"});
  const std::string old_text = read_file(path());
  // Open to be entered by others, but not written.
  for (auto folder = config_dir("").parent_path(); folder != home_.path().parent_path();
       folder = folder.parent_path()) {
    // The other user must be able to reach the folder for the failure to arise at creating the
    // temporary file; with mode 0700 the path could not even be entered.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
  // Root is not bound by permission bits, so the store has to run as an ordinary user to be turned
  // away.
  config_test::run_as_user(65534, 65534, [&] {
    LogCapture log;
    store({"new"});
    EXPECT_EQ(log.text(), "tov_common::config|error|Failed to store _s config: " +
                              std::string(kFailedToOpenFile) + "\n");
  });
  EXPECT_EQ(read_file(path()), old_text);
}

TEST_F(RecordFileTest, MainRecordFailureKeepsTwoSpaces) {
  // With this name the configuration directory comes out as "/", which is refused. The main record
  // has an empty suffix, so the message has nothing between "store" and "config" and shows two
  // spaces.
  set_app_name("/");
  store_record_file<Sample>("", Sample{}, write_sample);
  // The fixture does not restore the name, so it is put back before the check.
  set_app_name("Norvane");
  EXPECT_EQ(log_.text(),
            "tov_common::config|error|Failed to store  config: Bad configuration directory: / is "
            "a root or prefix\n");
}

TEST(RecordFileNoHomeTest, WithoutHomeLoadIsSilentAndStoreFails) {
  // As in the path tests, this user id must have no entry in the user database, so that no home
  // can be found. The fixture is left out because it would supply one.
  config_test::run_as_user(54321, 54321, [] {
    unsetenv("HOME");
    LogCapture log;
    EXPECT_EQ(load(), Sample{});
    EXPECT_EQ(log.text(), "");
    // A load treats the empty path like a missing file, but a store has nowhere to write and must
    // say so. The empty path leaves two spaces before "is" in the message.
    store({"x"});
    EXPECT_EQ(log.text(),
              "tov_common::config|error|Failed to store _s config: Bad configuration directory:  "
              "is a root or prefix\n");
  });
}

}  // namespace
}  // namespace tov_common::config
