/*
 * Runs the close sequence in forked children and judges it from the parent, because the sequence
 * ends the process it runs in. A test either serves an endpoint in the child and sends it a close
 * message, or calls the sequence there directly with a chosen role. The parent then reads the exit
 * status and checks the socket file, the launch request and the elapsed time. One test needs no
 * child of this kind: it checks how the role is read from the command line.
 */
#include "ipc/handler_close.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "config/paths.h"
#include "macos/launchservices/open_application.h"
#include "handler_endpoint.h"
#include "support/ipc_server.h"
#include "test_support.h"

namespace libkestrio::ipc {
namespace {

using config_test::run_in_child;
using config_test::TempHome;
using namespace std::chrono_literals;
namespace config = tov_common::config;

// Forks and runs body in the child only. Stdout is flushed first so that buffered text is not
// copied into the child and printed twice. A body that returns ends in _exit(0), which skips the
// exit handlers and static destructors inherited from the test program; status 0 therefore means
// that body did not end the process itself.
pid_t start_child(const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  return child;
}

// The child's exit status; -1 when it crashed or had to be killed after the limit.
int exit_status(pid_t child, std::chrono::seconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends soon; it reaps the child so that no
      // zombie is left.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  // An exit status keeps only the low eight bits, so a child that exits with -1 reads as 255 here.
  // That stays distinct from the -1 returned for a death by signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// If the sequence finished without ending the process, run() would return and start_child would
// exit with 0. The 255 the tests expect thus proves that the sequence itself exited.
void run_close(ProcessRole role) {
  boost::asio::io_context runtime;
  boost::asio::co_spawn(runtime, run_close_sequence(role), boost::asio::detached);
  runtime.run();
}

// A stand-in for the main endpoint's socket file, which the main process removes.
std::filesystem::path place_main_socket_file() {
  // The path depends on the application name and must be asked for after set_app_name. An ordinary
  // empty file is enough, as the tests check only whether it exists.
  const std::filesystem::path socket = config::ipc_socket_path("");
  std::filesystem::create_directories(socket.parent_path());
  std::ofstream(socket) << "";
  return socket;
}

TEST(HandlerClose, ProcessRoleFromTheFirstArgument) {
  struct Case {
    std::vector<const char*> argv;
    bool server;
    bool main;
  };
  // Only the first argument after the program name decides: "--server" in second place still gives
  // the main role. Neither "--cm" nor "--server-x" gives a role, while a plain word such as
  // "multi_window" counts as main.
  const Case cases[] = {
      {{"service"}, false, true},
      {{"service", "--server"}, true, false},
      {{"service", "--cm"}, false, false},
      {{"service", "--server-x"}, false, false},
      {{"service", "multi_window"}, false, true},
      {{"service", "-x", "--server"}, false, true},
  };
  for (const Case& c : cases) {
    const ProcessRole role = role_from_arguments(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(role.server, c.server) << c.argv.size();
    EXPECT_EQ(role.main, c.main) << c.argv.size();
  }
}

TEST(HandlerClose, CloseMessageEndsTheServingProcessWithStatusMinusOneAndNoReply) {
  run_in_child([] {
    TempHome home;
    config::set_app_name(handler_test::unique_app_name());
    const pid_t server = start_child([] {
      // The endpoint lives in a child because the message ends whichever process serves it. The
      // pause loop keeps that child alive, even across handled signals, until then.
      handler_test::HandlerEndpoint endpoint("_close");
      for (;;) pause();
    });
    const std::string socket = config::ipc_socket_path("_close");
    ASSERT_TRUE(norvane_test::wait_for_ipc_server(socket)) << socket;
    handler_test::Client client(socket);
    client.send(data::Close{});
    EXPECT_EQ(client.receive(5000), std::nullopt);
    EXPECT_EQ(exit_status(server), 255);
    handler_test::remove_ipc_dir();
  });
}

// Everything read from the descriptor until its writers are gone.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  // A count of 0 means that every write end is closed; a negative count, an error, ends the loop
  // as well.
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  return text;
}

TEST(HandlerClose, MainProcessRemovesItsSocketAndRelaunchesThroughLaunchServices) {
  run_in_child([] {
    TempHome home;
    const std::string app = handler_test::unique_app_name();
    config::set_app_name(app);
    const auto socket = place_main_socket_file();
    // An unrelated "open" first on the search path must never run.
    const auto tools = home.path() / "tools";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "open") << "#!/bin/sh\ntouch " << (home.path() / "ran").string() << "\n";
    // Without the execute permission a path search would pass over this script, and the check for
    // "ran" would prove nothing.
    std::filesystem::permissions(tools / "open", std::filesystem::perms::owner_all);
    setenv("PATH", (tools.string() + ":/usr/bin:/bin").c_str(), 1);
    int requests[2];
    ASSERT_EQ(pipe(requests), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = start_child([&] {
      close(requests[0]);
      // The observer runs in the child, whose memory the parent cannot see, so each request
      // travels through the pipe as one line with "|" after each argument.
      macos::launch_services::set_launch_observer([&](const std::vector<std::string>& arguments) {
        std::string line;
        for (const std::string& argument : arguments) line += argument + "|";
        line += "\n";
        ASSERT_EQ(write(requests[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
      });
      run_close({false, true});
    });
    // The parent must drop its own write end, or read_all would never see the end of the pipe.
    close(requests[1]);
    EXPECT_EQ(exit_status(child), 255);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
    // Comparing the whole text also proves that there was exactly one request, as a second would
    // add another line.
    EXPECT_EQ(read_all(requests[0]), "-n|/Applications/" + app + ".app|\n");
    close(requests[0]);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "ran"));
    EXPECT_FALSE(std::filesystem::exists(socket));
    handler_test::remove_ipc_dir();
  });
}

// A server role ends with the same status 255, but leaves the main endpoint's socket file in
// place.
TEST(HandlerClose, ServerProcessExitsWithoutTheRelaunchSteps) {
  run_in_child([] {
    TempHome home;
    config::set_app_name(handler_test::unique_app_name());
    const auto socket = place_main_socket_file();
    EXPECT_EQ(exit_status(start_child([] { run_close({true, false}); })), 255);
    EXPECT_TRUE(std::filesystem::exists(socket));
    handler_test::remove_ipc_dir();
  });
}

}  // namespace
}  // namespace libkestrio::ipc
