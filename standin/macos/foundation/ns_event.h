#pragma once
// NSEvent's class properties, looked up by class name at run time as the service does.
#include <optional>

namespace macos::foundation {

// Seconds; none when the NSEvent class cannot be found in the process.
std::optional<double> ns_event_double_click_interval();

// The Linux side: what the lookup finds (none by default: the class is absent).
void set_ns_event_double_click_interval(std::optional<double> seconds);

}  // namespace macos::foundation
