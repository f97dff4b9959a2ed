/*
 * Builds the process-wide spdlog logger. setup_logging runs install_logger once, which picks the
 * folder and the filter, opens the file sink in the checked folder, wraps it in the filtering sink
 * and makes the result the default logger. When the file sink cannot be opened, a logger without
 * sinks takes its place. Notices gathered on the way are logged last, because only then is there a
 * logger to receive them.
 */
#include "log/setup_logging.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include <spdlog/spdlog.h>

#include "config/log.h"
#include "config/paths.h"
#include "config/trusted_folder.h"
#include "lib/utf8.h"
#include "log/daily_file_sink.h"
#include "log/filtered_sink.h"
#include "log/line_formatter.h"

#ifdef __APPLE__
#include <crt_externs.h>
#endif

namespace tov_common::log {
namespace {

std::string first_command_line_argument() {
#ifdef __APPLE__
  char** argv = *_NSGetArgv();
  return argv && argv[0] ? argv[0] : "";
#else
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  // The kernel separates the arguments with NUL bytes, so reading up to the first one gives
  // argv[0].
  std::getline(cmdline, first, '\0');
  return first;
#endif
}

void install_logger(const std::string& name) {
  auto dir = config::log_dir();
  if (!name.empty()) dir /= name;
  const auto filter = log_filter_from_environment();
  // The folders down to the log's are checked (and made) through descriptors; the log's own
  // descriptor is the one the files are then used through.
  config::TrustedFolder folder = config::open_trusted_folder(dir, config::home_dir(), true);
  auto file_sink = DailyFileSink::open(std::move(folder.fd), dir, executable_base_name(),
                                       kKeptLogFiles,
                                       [] { return std::chrono::system_clock::now(); });
  if (!file_sink) {
    // Without a log file the process runs without a log, not on spdlog's console logger.
    install_silent_logger();
    return;
  }
  file_sink->set_formatter(std::make_unique<LineFormatter>());
  // Fetched now because file_sink is moved into the filtering sink next.
  const auto notices = file_sink->take_notices();
  auto logger = std::make_shared<spdlog::logger>(
      name, std::make_shared<FilteredSink>(filter, std::move(file_sink)));
  // Lets spdlog drop early what no module wants; the filtering sink then applies the limit of each
  // module.
  logger->set_level(filter.most_verbose_level());
  // Replaces spdlog's own handler, which would print logging errors to stderr.
  logger->set_error_handler([](const std::string&) {});
  spdlog::set_default_logger(std::move(logger));
  for (const auto& notice : folder.notices) TOV_LOG(config::kConfigTarget, warn, "{}", notice);
  for (const auto& notice : notices) TOV_LOG(config::kCommonTarget, warn, "{}", notice);
}

}  // namespace

void install_silent_logger() { spdlog::set_default_logger(std::make_shared<spdlog::logger>("")); }

LogFilter log_filter_from_environment() {
  if (const char* value = std::getenv(kLogFilterVariable); value && lib::is_valid_utf8(value)) {
    if (auto filter = parse_log_filter(value)) return std::move(*filter);
  }
  // Dereferenced unchecked, so kDefaultLogFilter must stay a text that parses.
  return *parse_log_filter(kDefaultLogFilter);
}

std::string executable_base_name() {
  // stem removes the folder and only the last extension: "/opt/a.b.exe" gives "a.b".
  const auto stem = std::filesystem::path(first_command_line_argument()).stem().string();
  return stem.empty() ? "norvane" : stem;
}

void setup_logging(const std::string& name) {
  static std::once_flag once;
  std::call_once(once, [&] { install_logger(name); });
}

}  // namespace tov_common::log
