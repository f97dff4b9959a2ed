#pragma once
// The system log as NSLog writes it, with printf-style formats.
#include <string>
#include <vector>

namespace macos::foundation {

void ns_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The Linux side keeps the latest lines so the running program can be observed.
std::vector<std::string> logged_lines();
void clear_logged_lines();

}  // namespace macos::foundation
