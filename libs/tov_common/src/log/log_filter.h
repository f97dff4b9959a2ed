#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace tov_common::log {

// Level limits of a filter, from nothing to everything.
enum class LevelLimit { off, error, warn, info, debug, trace };

// One module filter: records whose target starts with module pass up to the limit.
struct ModuleFilter {
  std::string module;
  LevelLimit limit = LevelLimit::trace;
};

// Which records pass: module filters (longest module first), then the unnamed filter for
// every other target, and an optional regular expression the message must match.
struct LogFilter {
  std::vector<ModuleFilter> modules;
  std::optional<LevelLimit> unnamed;
  std::optional<std::regex> text;

  // Whether the first covering module filter lets the level through for this target.
  bool allows_level(std::string_view target, spdlog::level::level_enum level) const;
  bool allows(std::string_view target, spdlog::level::level_enum level,
              std::string_view message) const;
  // The most verbose level any module filter lets through; off when none does.
  spdlog::level::level_enum most_verbose_level() const;
};

// Debug for everything, warnings only from the HTTP, TLS and WebRTC libraries.
inline constexpr const char* kDefaultLogFilter =
    "debug,boost::beast=warn,openssl=warn,webrtc_sctp=warn,webrtc=warn";

// The filter a text describes ("module=level,level/regex"); none when the text has any error.
std::optional<LogFilter> parse_log_filter(std::string_view text);

}  // namespace tov_common::log
