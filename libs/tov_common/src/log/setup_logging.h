#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "log/log_filter.h"

namespace tov_common::log {

// The environment variable that holds the log filter.
inline constexpr const char* kLogFilterVariable = "NORVANE_LOG";

// Rotated log files kept beside the current one.
inline constexpr std::size_t kKeptLogFiles = 31;

// The filter of NORVANE_LOG when it is set and parses, else the built-in default filter.
LogFilter log_filter_from_environment();

// The running executable's file name without its extension, "norvane" when unknown.
std::string executable_base_name();

// Makes the process-wide logger one without output, so that records logged before
// setup_logging (or when it fails) are discarded instead of reaching the console.
void install_silent_logger();

// Installs the process-wide logger writing to <log_dir>/<name> once per process; later calls
// do nothing. When the log file cannot be created the process runs without a log.
void setup_logging(const std::string& name);

}  // namespace tov_common::log
