/*
 * Checks how a connecting peer is judged: by its executable, by its user, and by how often a
 * refusal may be logged. The path and limiter tests call the functions directly, with made-up
 * times instead of waiting. The executable tests start real programs from a temporary directory
 * and pass their pids to the check. The accept loop tests put these together with a server running
 * in this process and forked clients, so the server advances only while the test runs its context.
 */
#include "ipc/peer_verification.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "config/paths.h"
#include "ipc/accept_loop.h"
#include "ipc/log_values.h"
#include "ipc/mismatch_limiter.h"
#include "ipc/rejection_limiter.h"
#include "peer_process.h"
#include "platform/macos/process_table.h"
#include "service_test_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace libkestrio::ipc;
using namespace std::chrono_literals;
using norvane_test::TempDir;

// Equality means the same path or the same underlying file, never the same content: "other" holds
// the same byte as "file" and still differs. Two absent paths are equal by their components alone,
// as there is no file to compare.
TEST(PathsEqualTest, ComponentsOrTheSameFile) {
  TempDir dir;
  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  fs::create_hard_link(file, dir.path() / "hard");
  fs::create_symlink(file, dir.path() / "soft");
  std::ofstream(dir.path() / "other") << "x";
  EXPECT_TRUE(paths_equal(file, file));
  EXPECT_TRUE(paths_equal(dir.path() / "absent", dir.path() / "absent"));
  EXPECT_TRUE(paths_equal(file, dir.path() / "hard"));
  EXPECT_TRUE(paths_equal(dir.path() / "soft", file));
  EXPECT_FALSE(paths_equal(file, dir.path() / "other"));
  EXPECT_FALSE(paths_equal(file, dir.path() / "absent"));
}

// Both names must be the application's name or "service", in any case, and both files must lie in
// one directory. The last three rows each break one condition: the peer's name, the own name, the
// directory.
TEST(SiblingExecutableTest, NamesAreComparedIgnoringAsciiCase) {
  TempDir dir;
  TempDir elsewhere;
  tov_common::config::set_app_name("NorVane");
  const fs::path d = dir.path();
  const struct {
    fs::path peer;
    fs::path own;
    bool sibling;
  } cases[] = {
      {d / "norvane", d / "service", true},
      {d / "NORVANE", d / "Service", true},
      {d / "SERVICE", d / "NorVane", true},
      {d / "service", d / "service", true},
      {d / "norvane-helper", d / "service", false},
      {d / "norvane", d / "helper", false},
      {elsewhere.path() / "norvane", d / "service", false},
  };
  for (const auto& [peer, own, sibling] : cases) {
    EXPECT_EQ(is_sibling_executable(peer, own), sibling) << peer << " " << own;
  }
}

class ExecutableRuleTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path server = dir.path() / "service";

  void SetUp() override {
    tov_common::config::set_app_name(service_test::unique_app_name());
    // A real program is copied so that the peer can be run from a path the test controls;
    // spawn_program's argument keeps it alive for the check.
    fs::copy_file("/usr/bin/sleep", server);
  }
  std::optional<std::string> check(const fs::path& program, const std::string& postfix = "_service") {
    const pid_t pid = service_test::spawn_program(program);
    // The third argument allows siblings, and is true only for the "_service" postfix. The result
    // is empty when the peer passes, otherwise it is the text of the refusal.
    auto result = check_peer_executable(pid, postfix, postfix == "_service",
                                        PeerRules{ConsoleOwner{}, server});
    norvane_test::stop_child(pid);
    return result;
  }
};

TEST_F(ExecutableRuleTest, LinksToTheExecutablePassAndCopiesFail) {
  fs::create_hard_link(server, dir.path() / "hard");
  fs::create_symlink(server, dir.path() / "soft");
  fs::copy_file(server, dir.path() / "copy");
  EXPECT_EQ(check(server), std::nullopt);
  EXPECT_EQ(check(dir.path() / "hard"), std::nullopt);
  EXPECT_EQ(check(dir.path() / "soft"), std::nullopt);
  // The copy has the same bytes but is another file, and its name is not a sibling's, so neither
  // rule lets it pass.
  const auto copy = check(dir.path() / "copy");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->starts_with("Peer executable path mismatch on ipc channel '_service': peer_pid="));
  EXPECT_TRUE(copy->ends_with("peer_exe='" + (dir.path() / "copy").string() + "', current_exe='" +
                              server.string() + "'"));
}

TEST_F(ExecutableRuleTest, SiblingPassesOnlyOnTheServiceEndpoint) {
  const fs::path app = dir.path() / tov_common::config::app_name();
  // A copy is a separate file, so only the sibling rule can accept it; the second check turns that
  // rule off through the postfix.
  fs::copy_file(server, app);
  EXPECT_EQ(check(app), std::nullopt);
  EXPECT_TRUE(check(app, "_uinput_0"));
}

TEST_F(ExecutableRuleTest, GoneOrUnknownPeersFail) {
  const pid_t pid = service_test::spawn_program(server);
  // Once the child is gone its pid no longer leads to a path, and the check must refuse rather
  // than pass an unknown peer.
  norvane_test::stop_child(pid);
  const PeerRules rules{ConsoleOwner{}, server};
  EXPECT_EQ(check_peer_executable(pid, "_service", true, rules),
            "Failed to query peer process path from pid " + std::to_string(pid));
  EXPECT_EQ(check_peer_executable(std::nullopt, "_service", true, rules),
            "Failed to resolve peer pid on ipc channel '_service'");
}

// An engaged result means "log now" and carries the number left out since the last record; nullopt
// means the refusal is only counted.
TEST(RejectionLimiterTest, OneRecordPerWindowWithTheCountOfTheRest) {
  RejectionLimiter limiter;
  const auto start = RejectionLimiter::Clock::now();
  EXPECT_EQ(limiter.admit(start), 0u);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(limiter.admit(start + i * 100ms), std::nullopt);
  // The nine refusals between 100 ms and 900 ms are reported here. This record opens a new window,
  // so the one at 6 s is held back and appears as the 1 at 60 s.
  EXPECT_EQ(limiter.admit(start + 5s), 9u);
  EXPECT_EQ(limiter.admit(start + 6s), std::nullopt);
  EXPECT_EQ(limiter.admit(start + 60s), 1u);
}

TEST(MismatchLimiterTest, FirstOfEachPeerThenOneRecordASecondWithTheCount) {
  MismatchLimiter limiter;
  const auto start = MismatchLimiter::Clock::now();
  EXPECT_EQ(limiter.admit("0 /a", start), 0u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(limiter.admit("0 /a", start + i * 10ms), std::nullopt);
  // Another peer's first refusal is logged at once and carries the count.
  EXPECT_EQ(limiter.admit("0 /b", start + 100ms), 5u);
  EXPECT_EQ(limiter.admit("0 /b", start + 200ms), std::nullopt);
  // One second after the record of "/b" at 100 ms, a known peer may be logged again. The count of
  // 1 is the refusal at 200 ms.
  EXPECT_EQ(limiter.admit("0 /a", start + 1100ms), 1u);
  EXPECT_EQ(limiter.admit("0 /a", start + 1200ms), std::nullopt);
  EXPECT_EQ(limiter.admit("0 /a", start + 60s), 1u);
}

// The times are all equal, so only being new lets a peer through. Once the table is full, a
// further new peer gets no record of its own.
TEST(MismatchLimiterTest, PeersBeyondTheRememberedOnesOnlyCount) {
  MismatchLimiter limiter;
  const auto now = MismatchLimiter::Clock::now();
  for (std::size_t i = 0; i < MismatchLimiter::kRememberedPeers; ++i) {
    EXPECT_TRUE(limiter.admit("peer " + std::to_string(i), now)) << i;
  }
  EXPECT_EQ(limiter.admit("one more", now), std::nullopt);
}

TEST(CallPlaceTest, NamesTheFileWithinTheSourceTree) {
  // The expected prefix stops at the colon after the path, so adding lines to this file does not
  // break the test.
  const std::string place = call_place("mod");
  EXPECT_TRUE(place.starts_with("mod:tests/src/service/peer_verification_test.cpp:")) << place;
}

TEST(OptionalTextTest, SomeOrNone) {
  EXPECT_EQ(optional_text(std::optional<std::uint32_t>(501)), "Some(501)");
  EXPECT_EQ(optional_text(std::optional<std::uint32_t>()), "None");
}

// A protected server in this process; peers are forked from it, so they run its executable.
class AcceptLoopTest : public ::testing::Test {
 protected:
  service_test::ServiceEnvironment environment;
  service_test::LogCapture log;
  TempDir console_dir;
  fs::path console = console_dir.path() / "console";
  boost::asio::io_context context{1};

  void SetUp() override {
    // The process's one limiter outlives the test: start with its window over, so the first
    // rejection is logged as in a fresh process.
    rejection_limiter().admit(RejectionLimiter::Clock::now() - RejectionLimiter::kWindow, true);
    std::ofstream(console) << "";
    boost::asio::co_spawn(context, accept_loop("_service", PeerRules{ConsoleOwner{console}, std::nullopt}),
                          boost::asio::detached);
    // Lets the loop bind and listen before the first peer is forked; a peer that cannot connect
    // exits 3.
    context.run_for(50ms);
  }
  // The peer's exit status: 0 answered, 1 closed without a reply.
  std::optional<int> peer_as(std::optional<uid_t> user) {
    const pid_t pid = service_test::fork_requesting_peer(
        tov_common::config::ipc_socket_path("_service"), user);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Server and test share this thread, so waiting for the child in one blocking call would
      // leave its request unanswered. Short runs alternate with a status check that does not wait.
      context.run_for(10ms);
      if (auto status = norvane_test::wait_exit(pid, 0ms)) return status;
    }
    norvane_test::stop_child(pid);
    return std::nullopt;
  }
};

TEST_F(AcceptLoopTest, OnlyRootAndTheConsoleUserAreServed) {
  // The console file was created by root, so uid 0 is the active user and 65534 is a stranger at
  // this point.
  EXPECT_EQ(peer_as(65534), 1);
  EXPECT_EQ(log.count("Rejected unauthorized connection on protected service-scoped IPC channel: "
                      "postfix=_service, peer_uid=Some(65534), active_uid=Some(0)"),
            1);
  // The running loop must notice the new owner: the uid refused before is now served, and root
  // stays served although it no longer owns the console.
  ASSERT_EQ(chown(console.c_str(), 65534, 65534), 0);
  EXPECT_EQ(peer_as(65534), 0);
  EXPECT_EQ(peer_as(std::nullopt), 0);
  EXPECT_EQ(peer_as(65533), 1);
  // Within the window the second rejection is only counted.
  EXPECT_EQ(log.count("Rejected unauthorized connection"), 1);
}

}  // namespace
