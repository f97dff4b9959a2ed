/*
 * Turns a log record into one line of text appended to the caller's buffer. The time, level and
 * source position are formatted, while the message is copied byte for byte. The formatter holds no
 * state, so a clone is simply a new one.
 */
#include "log/line_formatter.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "log/source_path.h"

namespace tov_common::log {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    default: return "ERROR";
  }
}

void append_local_time(std::chrono::system_clock::time_point time, spdlog::memory_buf_t& dest) {
  // floor rounds down for times before 1970 too, where a cast would round towards zero, so micros
  // stays within 0 to 999999 and fits its six digits.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time - seconds);
  const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&whole, &local);
  char date[32];
  const auto length = std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  // tm_gmtoff counts seconds east of UTC. The sign is printed apart from the absolute value:
  // -12600 seconds are -210 minutes and come out as -03:30.
  const long offset_minutes = local.tm_gmtoff / 60;
  fmt::format_to(std::back_inserter(dest), "{}.{:06} {}{:02}:{:02}", std::string_view(date, length),
                 micros.count(), offset_minutes < 0 ? '-' : '+', std::labs(offset_minutes) / 60,
                 std::labs(offset_minutes) % 60);
}

}  // namespace

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  dest.push_back('[');
  append_local_time(msg.time, dest);
  const std::string_view file =
      msg.source.filename ? path_in_source_tree(msg.source.filename) : "<unnamed>";
  fmt::format_to(std::back_inserter(dest), "] {} [{}:{}] ", level_name(msg.level), file,
                 msg.source.line);
  dest.append(msg.payload.begin(), msg.payload.end());
  dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
  return std::make_unique<LineFormatter>();
}

}  // namespace tov_common::log
