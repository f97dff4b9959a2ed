#pragma once
// Opening an application through LaunchServices, as the system's own `open` tool does it.
#include <functional>
#include <string>
#include <vector>

namespace macos::launch_services {

// Asks the system to open an application with the arguments of `open` (for example "-n" and
// the bundle path) without waiting for it. On macOS this starts /usr/bin/open by its absolute
// path; the Linux side starts nothing and hands the request to the observer. False when the
// request could not be made.
bool open_application(const std::vector<std::string>& arguments);

// Receives each request the Linux side would have passed to the system.
using LaunchObserver = std::function<void(const std::vector<std::string>& arguments)>;
void set_launch_observer(LaunchObserver observer);

}  // namespace macos::launch_services
