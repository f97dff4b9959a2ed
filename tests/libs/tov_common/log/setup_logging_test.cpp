/*
 * Exercises setup_logging end to end: a forked child sets up logging and writes records, then the
 * parent reads the log file and whatever the child printed. A child is needed because setup takes
 * effect once per process and depends on HOME and the filter variable. The parent and child share
 * no memory after the fork, so results travel through files under home_ and the exit status.
 */
#include "log/setup_logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/log.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tov_common::log {
namespace {

namespace fs = std::filesystem;
using norvane_test::read_file;

// Runs body in a child process with HOME at a fresh directory, its output going to a file;
// returns the child's log file text and what it printed.
class SetupLoggingTest : public testing::Test {
 protected:
  // A null filter unsets the variable, which selects the default filter. Check results in the
  // parent: an expectation that fails inside body does not change the exit status of 0.
  void run_child(const char* filter, const std::function<void()>& body) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Truncation gives each run in a test an empty file. The redirection comes before body, so
      // messages printed during setup are caught too.
      const int out = open((home_.path() / "printed").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      // Set after the fork, so the parent keeps its own HOME and filter variable.
      setenv("HOME", home_.path().c_str(), 1);
      if (filter) {
        setenv(kLogFilterVariable, filter, 1);
      } else {
        unsetenv(kLogFilterVariable);
      }
      body();
      // Leaves without running exit handlers or the destructors of the copied fixture, which
      // belong to the parent. Records must therefore have reached the log file by the time body
      // returns.
      _exit(0);
    }
    const auto status = norvane_test::wait_exit(child, std::chrono::seconds(20));
    if (!status) {
      norvane_test::stop_child(child);
      // This returns from the helper alone, so the calling test still goes on to its own checks.
      FAIL() << "child did not finish";
    }
    ASSERT_EQ(*status, 0);
  }

  // The folder takes the program name given to setup_logging, but the file is named after the
  // executable. The parent can work that name out because the forked child runs the same one.
  fs::path log_file(const char* program) const {
    return home_.path() / "Library/Logs/Norvane" / program / (executable_base_name() + "_rCURRENT.log");
  }
  std::string printed() const { return read_file(home_.path() / "printed"); }

  norvane_test::TempDir home_{"norvane-setup-logging"};
};

TEST_F(SetupLoggingTest, DefaultFilterWritesOwnDebugAndLibraryWarningsOnly) {
  run_child(nullptr, [] {
    setup_logging("service");
    TOV_LOG("tov_common::config", debug, "own debug {}", 1);
    TOV_LOG("tov_common::config", trace, "own trace");
    TOV_LOG("boost::beast::http", info, "library info");
    TOV_LOG("boost::beast::http", warn, "library warn");
  });
  const auto text = read_file(log_file("service"));
  EXPECT_NE(text.find("] DEBUG ["), std::string::npos);
  // The file must appear by its path in the source tree, whatever path the build gave the
  // compiler.
  EXPECT_NE(text.find("] DEBUG [tests/libs/tov_common/log/setup_logging_test.cpp:"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("own debug 1\n"), std::string::npos);
  EXPECT_EQ(text.find("own trace"), std::string::npos);
  EXPECT_EQ(text.find("library info"), std::string::npos);
  EXPECT_NE(text.find("library warn"), std::string::npos);
  EXPECT_EQ(printed(), "");
}

TEST_F(SetupLoggingTest, LooseLogFoldersAreTightenedAndSaidSoOnce) {
  const fs::path logs = home_.path() / "Library/Logs/Norvane";
  fs::create_directories(logs / "service");
  // Set explicitly because the umask would have removed write bits from the folders created above.
  fs::permissions(logs, fs::perms::all);
  fs::permissions(logs / "service", fs::perms::all);
  run_child(nullptr, [] { setup_logging("service"); });
  for (const fs::path& folder : {logs, logs / "service"}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
  const auto text = read_file(log_file("service"));
  for (const fs::path& folder : {logs, logs / "service"}) {
    const std::string line = "Folder " + folder.string() + " was writable by other users";
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // line is absent, as both are npos, so the next check is needed to make it exactly one.
    EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
}

TEST_F(SetupLoggingTest, EnvironmentFilterAppliesAndABadOneFallsBack) {
  run_child("info,tov_common=trace", [] {
    setup_logging("service");
    TOV_LOG("tov_common::config", trace, "store trace");
    TOV_LOG("ipc", debug, "ipc debug");
    TOV_LOG("ipc", info, "ipc info");
  });
  auto text = read_file(log_file("service"));
  EXPECT_NE(text.find("store trace"), std::string::npos);
  EXPECT_EQ(text.find("ipc debug"), std::string::npos);
  EXPECT_NE(text.find("ipc info"), std::string::npos);

  // Clears the first child's log, so the text read below can come from the second child alone.
  fs::remove_all(home_.path() / "Library");
  // The default filter passes this debug record, while the filter of the first run dropped it, so
  // finding it proves the fallback.
  run_child("info/a/b", [] {
    setup_logging("service");
    TOV_LOG("ipc", debug, "ipc debug");
  });
  EXPECT_NE(read_file(log_file("service")).find("ipc debug"), std::string::npos);
}

TEST_F(SetupLoggingTest, SecondCallChangesNothing) {
  run_child(nullptr, [] {
    setup_logging("service");
    // Neither moves the log nor creates a folder for the second name.
    setup_logging("other");
    TOV_LOG("ipc", info, "after both");
  });
  EXPECT_NE(read_file(log_file("service")).find("after both"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_.path() / "Library/Logs/Norvane/other"));
}

TEST_F(SetupLoggingTest, UnwritableDirectoryLeavesTheProcessWithoutALogSilently) {
  run_child(nullptr, [this] {
    fs::create_directories(home_.path() / "Library/Logs/Norvane");
    // A regular file in the folder's place blocks setup even for a user whom permission bits would
    // not stop. Logging afterwards must still be harmless, with the child exiting normally and
    // printing nothing.
    std::ofstream(home_.path() / "Library/Logs/Norvane/service") << "a file, not a directory";
    setup_logging("service");
    TOV_LOG("ipc", err, "nowhere to go");
  });
  EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace tov_common::log
