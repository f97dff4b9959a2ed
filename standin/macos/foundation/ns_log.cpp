/*
 * Formats a line, passes it to spdlog and appends it to a mutex-guarded list that drops its oldest
 * entry beyond 1000.
 */
#include "macos/foundation/ns_log.h"

#include <spdlog/spdlog.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace macos::foundation {
namespace {

constexpr std::size_t kKeptLines = 1000;
std::mutex lines_mutex;
std::deque<std::string> lines;

}  // namespace

void ns_log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring consumes a va_list, so it works on a copy and leaves args for the real formatting.
  va_list measure;
  va_copy(measure, args);
  int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The extra byte lets vsnprintf write its terminator over the string's own.
  if (size > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);

  spdlog::info("{}", line);
  std::lock_guard lock(lines_mutex);
  lines.push_back(std::move(line));
  if (lines.size() > kKeptLines) lines.pop_front();
}

std::vector<std::string> logged_lines() {
  std::lock_guard lock(lines_mutex);
  return {lines.begin(), lines.end()};
}

void clear_logged_lines() {
  std::lock_guard lock(lines_mutex);
  lines.clear();
}

}  // namespace macos::foundation
