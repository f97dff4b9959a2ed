/*
 * Puts a filter in front of another sink: log tests the record's logger name, level and message
 * before any formatting, while flush and the pattern and formatter setters go straight to the
 * inner sink.
 */
#include "log/filtered_sink.h"

#include <string_view>
#include <utility>

namespace tov_common::log {

FilteredSink::FilteredSink(LogFilter filter, std::shared_ptr<spdlog::sinks::sink> inner)
    : filter_(std::move(filter)), inner_(std::move(inner)) {}

void FilteredSink::log(const spdlog::details::log_msg& msg) {
  // Both views borrow the record's memory, so they hold only during this call.
  const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
  const std::string_view message(msg.payload.data(), msg.payload.size());
  if (filter_.allows(target, msg.level, message)) inner_->log(msg);
}

void FilteredSink::flush() { inner_->flush(); }

void FilteredSink::set_pattern(const std::string& pattern) { inner_->set_pattern(pattern); }

void FilteredSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  inner_->set_formatter(std::move(formatter));
}

}  // namespace tov_common::log
