/*
 * Works out the role of this process from its command line and carries out the Close message. The
 * role decides which steps run: a server ends privacy mode, a main process removes its socket and
 * opens a new instance, and either way the process exits. Pauses are timer waits, so the executor
 * can run other work meanwhile.
 */
#include "ipc/handler_close.h"

#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/log_targets.h"
#include "config/log.h"
#include "config/paths.h"
#include "macos/launchservices/open_application.h"
#include "privacy_mode/privacy_mode.h"
#include "server/input_release.h"

namespace libkestrio::ipc {
namespace {

using namespace std::chrono_literals;

// Arguments are separated by NUL bytes and empty ones are kept. An unreadable file gives an empty
// list, which role_from_arguments treats as a main process.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    // Without a final NUL, end is npos and the length is huge; substr cuts it to the rest of the
    // text, and the loop then stops.
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

boost::asio::awaitable<void> pause_for(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Opens a new instance of the application bundle ("open -n /Applications/<app>.app") without
// waiting; a failure is ignored.
void open_application() {
  macos::launch_services::open_application(
      {"-n", "/Applications/" + tov_common::config::app_name() + ".app"});
}

}  // namespace

ProcessRole role_from_arguments(int argc, const char* const* argv) {
  if (argc < 2) return {false, true};
  const std::string first = argv[1];
  // "--server" gives {true, false}, another "--" option {false, false}, and a plain word {false,
  // true}.
  return {first == "--server", !first.starts_with("--")};
}

ProcessRole process_role() {
  static const ProcessRole role = [] {
    const std::vector<std::string> arguments = process_arguments();
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return role_from_arguments(static_cast<int>(pointers.size()), pointers.data());
  }();
  return role;
}

void macos_terminate() {}

boost::asio::awaitable<void> run_close_sequence(ProcessRole role) {
  TOV_LOG(kIpcTarget, info, "Receive close message");
  server::fix_key_down_timeout_at_exit();
  if (role.server) {
    privacy_mode::turn_off(0, privacy_mode::PrivacyModeState::OffByPeer);
  }
  if (role.main) {
    std::error_code ignored;
    // The error_code overload does not throw, so a socket that is already gone does not stop the
    // relaunch.
    std::filesystem::remove(tov_common::config::ipc_socket_path(""), ignored);
    co_await pause_for(1500ms);
    open_application();
    co_await pause_for(300ms);
    macos_terminate();
  }
  // Exits without unwinding this coroutine, so destructors of suspended frames do not run. On
  // POSIX the parent sees status 255.
  std::exit(-1);
}

}  // namespace libkestrio::ipc
