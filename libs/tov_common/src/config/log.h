#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace tov_common::config {

inline constexpr const char* kConfigTarget = "tov_common::config";
inline constexpr const char* kCommonTarget = "tov_common";
inline constexpr const char* kPasswordSecurityTarget = "tov_common::password_security";

// The logger for a log target: the registered logger of that name, else the process-wide
// default logger's sinks and level under that name.
std::shared_ptr<spdlog::logger> target_logger(const std::string& target);

}  // namespace tov_common::config

// Logs at a level ("error", "warn", ...) under a target, with the call's source location.
#define TOV_LOG(target, severity, ...)                                                       \
  SPDLOG_LOGGER_CALL(::tov_common::config::target_logger(target), spdlog::level::severity, \
                     __VA_ARGS__)
