/*
 * Replaces spdlog's default logger with one that writes to a string stream, from construction
 * until destruction puts the previous one back.
 */
#include "support/log_capture.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace norvane_test {

LogCapture::LogCapture()
    : stream_(std::make_shared<std::ostringstream>()), previous_(spdlog::default_logger()) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream_);
  // Writes name, level and message without a time, so that a test can match whole lines.
  sink->set_pattern("%n|%l|%v");
  auto logger = std::make_shared<spdlog::logger>("", sink);
  // Lets every level through, as spdlog's own default drops debug and trace.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::string LogCapture::text() const {
  spdlog::default_logger()->flush();
  return stream_->str();
}

// Counts matching lines, so a fragment twice in one line counts once.
int LogCapture::count(const std::string& fragment) const {
  std::istringstream lines(text());
  int found = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(fragment) != std::string::npos) ++found;
  }
  return found;
}

void LogCapture::clear() { stream_->str({}); }

}  // namespace norvane_test
