/*
 * Tests the hardware codec check at three levels: the text made from a wait status, the supervisor
 * that polls a child program and kills it when its polls run out, and the start function that
 * decides whether a check runs at all. The supervisor tests use small shell scripts as children
 * and judge by elapsed time and captured log lines. The start tests each run in a fresh process,
 * because a check starts once per process; there the child appends a line to a marker file, and
 * counting those lines tells how often it was started.
 */
#include "server/hwcodec_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/hwcodec/hwcodec_store.h"
#include "config/options.h"
#include "support/wait.h"
#include "test_support.h"

namespace libkestrio::server {
namespace {

using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kExitLine = "Check hwcodec config, exit with: ";

// An executable script in the temporary home.
std::string write_script(const TempHome& home, const std::string& name, const std::string& body) {
  const auto path = home.path() / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

// A file that does not exist gives 0, since getline fails at once; the start tests rely on this to
// read "never started" from an absent marker.
int line_count(const std::filesystem::path& path) {
  std::ifstream file(path);
  int lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

TEST(HwcodecCheckStatus, ExitStatusTexts) {
  struct Case {
    int status;
    const char* text;
  };
  // These are raw wait statuses: the exit code sits in the second byte, so 3 << 8 (768) is exit
  // code 3, the low seven bits hold a signal number, and 0x80 is the core dump flag.
  const Case cases[] = {
      {0, "exit status: 0"},
      {3 << 8, "exit status: 3"},
      {SIGKILL, "signal: 9 (SIGKILL)"},
      {SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_status_text(c.status), c.text) << c.status;
}

TEST(HwcodecCheckSupervisor, ChildThatExitsIsNoticedAtTheFirstPollAndNotKilled) {
  TempHome home;
  LogCapture log;
  const std::string script = write_script(home, "quick", "sleep 0.5; exit 3");
  const auto start = steady_clock::now();
  supervise_hwcodec_check(script);
  const auto elapsed = steady_clock::now() - start;
  // The script ends after 0.5 s but is only seen at the one-second poll. The upper bound stays
  // below 2 s, so noticing it at the second poll would fail.
  EXPECT_GE(elapsed, milliseconds(1000));
  EXPECT_LT(elapsed, milliseconds(1900));
  EXPECT_EQ(log.count(std::string("grablo::common::hwcodec|info|") + kExitLine + "exit status: 3"),
            1);
}

TEST(HwcodecCheckSupervisor, ChildThatHangsIsKilledAfterTheLastPoll) {
  TempHome home;
  LogCapture log;
  const auto marker = home.path() / "child.pid";
  // The exec keeps the shell's pid, so the number written to the marker is that of the sleeping
  // process the supervisor has to kill.
  const std::string script =
      write_script(home, "hang", "echo $$ > " + marker.string() + "; exec sleep 100");
  const auto start = steady_clock::now();
  supervise_hwcodec_check(script, {milliseconds(40), 30, milliseconds(30)});
  const auto elapsed = steady_clock::now() - start;
  // 30 polls of 40 ms plus the final 30 ms wait make at least 1230 ms; the upper bound is far
  // below the script's 100 s sleep.
  EXPECT_GE(elapsed, milliseconds(30 * 40 + 30));
  EXPECT_LT(elapsed, milliseconds(5000));
  EXPECT_TRUE(log.contains(std::string(kExitLine) + "signal: 9 (SIGKILL)")) << log.text();
  // Reaped: the pid no longer names a process.
  std::ifstream pid_file(marker);
  pid_t child = 0;
  ASSERT_TRUE(pid_file >> child);
  // Signal 0 only asks whether the pid exists. A killed but unreaped child would still exist as a
  // zombie and make this return 0.
  EXPECT_NE(::kill(child, 0), 0);
}

TEST(HwcodecCheckSupervisor, ChildThatCannotStartEndsWithoutALog) {
  TempHome home;
  LogCapture log;
  supervise_hwcodec_check((home.path() / "missing").string(),
                          {milliseconds(10), 2, milliseconds(1)});
  EXPECT_EQ(log.text(), "");
}

// The check's child is this program, started and polled each second; a loaded machine may take long.
constexpr milliseconds kCheckChildBound{25000};
constexpr int kCheckProcessBound = 60;

// In a fresh process: HOME, the marker the check child writes each start into, an application
// name of its own (no endpoint answers the child, so it ends at once) and "enable-hwcodec".
void prepare_check_process(const TempHome& home, const std::string& enable_hwcodec) {
  // Environment variables pass to the child process, so they must be set before the check is
  // started.
  setenv("NORVANE_TEST_CHECK_MARKER", (home.path() / "starts").c_str(), 1);
  setenv("NORVANE_TEST_APP_NAME", ("NorvaneHwcodecTest" + std::to_string(getpid())).c_str(), 1);
  tov_common::config::store_option("enable-hwcodec", enable_hwcodec);
}

// The check's child was supervised to its end: it noted its start before.
bool check_child_ended(const LogCapture& log) {
  return norvane_test::eventually([&] { return log.contains(kExitLine); }, kCheckChildBound);
}

TEST(HwcodecCheckStart, OnlyTheExactValueNDisablesTheCheck) {
  for (const char* value : {"N", "n", "Y", ""}) {
    // Each value needs its own process, or the first check started would keep the later ones from
    // starting.
    run_in_child([value] {
      TempHome home;
      LogCapture log;
      prepare_check_process(home, value);
      start_hwcodec_check();
      const bool disabled = std::string(value) == "N";
      if (disabled) {
        std::this_thread::sleep_for(milliseconds(800));  // no check to wait for
      } else {
        EXPECT_TRUE(check_child_ended(log)) << value;
      }
      EXPECT_EQ(line_count(home.path() / "starts"), disabled ? 0 : 1) << value;
    }, kCheckProcessBound);
  }
}

TEST(HwcodecCheckStart, TheCheckStartsOncePerProcess) {
  run_in_child([] {
    TempHome home;
    LogCapture log;
    prepare_check_process(home, "Y");
    start_hwcodec_check();
    start_hwcodec_check();
    EXPECT_TRUE(check_child_ended(log));
    start_hwcodec_check();
    // Gives a child wrongly started by the third call time to write its line before the count. The
    // first two calls cover a check still under way, the third one that has ended.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(line_count(home.path() / "starts"), 1);
  }, kCheckProcessBound);
}

TEST(HwcodecCheckStart, AReceivedRecordStopsTheCheck) {
  run_in_child([] {
    TempHome home;
    prepare_check_process(home, "Y");
    // The record has to be stored before the start call, which is what makes the option value "Y"
    // yield no child here.
    grablo::common::hwcodec::store_hwcodec_config("{}");
    start_hwcodec_check();
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(line_count(home.path() / "starts"), 0);
  });
}

}  // namespace
}  // namespace libkestrio::server
