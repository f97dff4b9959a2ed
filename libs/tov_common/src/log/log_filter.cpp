/*
 * Parses a filter text into limits per module, a limit for all other targets and an optional
 * regular expression, and tests records against the result. parse_log_filter cuts the text at the
 * slash and the commas, and add_module_piece turns each piece into a named or unnamed limit. The
 * closing sort by module length is what lets allows_level stop at the first matching prefix.
 */
#include "log/log_filter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tov_common::log {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Empty parts are kept and at least one part is returned: "a,,b" gives three and an empty text
// gives one, so callers may read the first part unchecked.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<LevelLimit> parse_level(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, LevelLimit>, 6> kNames{{
      {"off", LevelLimit::off},
      {"error", LevelLimit::error},
      {"warn", LevelLimit::warn},
      {"info", LevelLimit::info},
      {"debug", LevelLimit::debug},
      {"trace", LevelLimit::trace},
  }};
  const auto same = [&](std::string_view candidate) {
    // The form with four iterators compares lengths as well, so "warning" does not pass for
    // "warn".
    return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                      [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                      });
  };
  for (const auto& [candidate, limit] : kNames) {
    if (same(candidate)) return limit;
  }
  return std::nullopt;
}

// The limit a record level needs: error (and critical) need at least error, and so on.
LevelLimit required_limit(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return LevelLimit::trace;
    case spdlog::level::debug: return LevelLimit::debug;
    case spdlog::level::info: return LevelLimit::info;
    case spdlog::level::warn: return LevelLimit::warn;
    default: return LevelLimit::error;
  }
}

// Adds one comma-separated piece to the filter; false when the piece is malformed.
bool add_module_piece(std::string_view piece, std::vector<ModuleFilter>& named,
                      std::optional<LevelLimit>& unnamed) {
  // "info" alone sets the unnamed limit, replacing an earlier one; "net" and "net=" both let net
  // through up to trace; "net=warn" stops it at warn; "net=loud" and "a=b=c" are malformed.
  auto parts = split(piece, '=');
  for (auto& part : parts) part = trim(part);
  if (std::any_of(parts.front().begin(), parts.front().end(), is_blank)) return false;
  if (parts.size() == 1) {
    if (const auto level = parse_level(parts[0])) {
      unnamed = *level;
    } else {
      named.push_back({std::string(parts[0]), LevelLimit::trace});
    }
    return true;
  }
  if (parts.size() != 2) return false;
  if (parts[1].empty()) {
    named.push_back({std::string(parts[0]), LevelLimit::trace});
    return true;
  }
  const auto level = parse_level(parts[1]);
  if (!level) return false;
  named.push_back({std::string(parts[0]), *level});
  return true;
}

}  // namespace

bool LogFilter::allows_level(std::string_view target, spdlog::level::level_enum level) const {
  for (const auto& filter : modules) {
    // The first match decides alone, even when it refuses: with "debug,webrtc=warn" an info record
    // of webrtc is dropped here, though the unnamed limit would let it pass. LevelLimit::off is
    // below every required limit, so it passes nothing.
    if (target.starts_with(filter.module)) return filter.limit >= required_limit(level);
  }
  return unnamed && *unnamed >= required_limit(level);
}

bool LogFilter::allows(std::string_view target, spdlog::level::level_enum level,
                       std::string_view message) const {
  if (!allows_level(target, level)) return false;
  // The expression may match anywhere in the message, and it runs only after the cheaper level
  // test.
  return !text || std::regex_search(message.begin(), message.end(), *text);
}

spdlog::level::level_enum LogFilter::most_verbose_level() const {
  // The comparison relies on LevelLimit being declared from off up to trace.
  LevelLimit most = unnamed.value_or(LevelLimit::off);
  for (const auto& filter : modules) most = std::max(most, filter.limit);
  switch (most) {
    case LevelLimit::off: return spdlog::level::off;
    case LevelLimit::error: return spdlog::level::err;
    case LevelLimit::warn: return spdlog::level::warn;
    case LevelLimit::info: return spdlog::level::info;
    case LevelLimit::debug: return spdlog::level::debug;
    case LevelLimit::trace: return spdlog::level::trace;
  }
  return spdlog::level::trace;
}

std::optional<LogFilter> parse_log_filter(std::string_view text) {
  // A second slash makes the text invalid, so the expression cannot contain one: "info/a/b" splits
  // into three.
  const auto halves = split(text, '/');
  if (halves.size() > 2) return std::nullopt;

  LogFilter filter;
  for (auto piece : split(halves[0], ',')) {
    piece = trim(piece);
    if (piece.empty()) continue;
    if (!add_module_piece(piece, filter.modules, filter.unnamed)) return std::nullopt;
  }
  if (halves.size() == 2) {
    try {
      filter.text.emplace(std::string(halves[1]));
    } catch (const std::regex_error&) {
      return std::nullopt;
    }
  }
  // Stable, so that of two entries for the same module the one written first stays first and wins.
  std::stable_sort(filter.modules.begin(), filter.modules.end(),
                   [](const ModuleFilter& a, const ModuleFilter& b) {
                     return a.module.size() > b.module.size();
                   });
  return filter;
}

}  // namespace tov_common::log
