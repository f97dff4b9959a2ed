/*
 * Starts the system's open tool on macOS, and elsewhere passes the arguments to one process-wide
 * observer.
 */
#include "macos/launchservices/open_application.h"

#include <mutex>
#include <utility>

#ifdef __APPLE__
#include <spawn.h>

extern char** environ;
#endif

namespace macos::launch_services {
namespace {

std::mutex observer_mutex;
LaunchObserver observer;

}  // namespace

void set_launch_observer(LaunchObserver next) {
  std::lock_guard lock(observer_mutex);
  observer = std::move(next);
}

bool open_application(const std::vector<std::string>& arguments) {
#ifdef __APPLE__
  std::string program = "/usr/bin/open";
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  // These pointers lead into copies, which must stay unchanged until the spawn returns.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  return ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
#else
  std::lock_guard lock(observer_mutex);
  // The observer runs with the mutex held, so it must not call back into either function here.
  if (observer) observer(arguments);
  return true;
#endif
}

}  // namespace macos::launch_services
