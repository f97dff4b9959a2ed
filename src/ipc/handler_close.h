#pragma once
// The Close message: release held input, end privacy mode, relaunch the application, exit.
#include <boost/asio/awaitable.hpp>

namespace libkestrio::ipc {

struct ProcessRole {
  bool server = false;  // first argument "--server"
  bool main = false;    // no argument, or a first argument not starting with "--"
};

// The role of this process, read once from its arguments.
ProcessRole process_role();
ProcessRole role_from_arguments(int argc, const char* const* argv);

// Never returns: ends the process with exit status -1.
boost::asio::awaitable<void> run_close_sequence(ProcessRole role);

// Stand-in for [NSApp terminate:nil]: the service runs no application loop, so there is no
// application to end and the call returns.
void macos_terminate();

}  // namespace libkestrio::ipc
