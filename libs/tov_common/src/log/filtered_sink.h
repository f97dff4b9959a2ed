#pragma once

#include <memory>
#include <string>

#include <spdlog/sinks/sink.h>

#include "log/log_filter.h"

namespace tov_common::log {

// Passes on the records the filter lets through; the logger name is the record's target.
class FilteredSink final : public spdlog::sinks::sink {
 public:
  FilteredSink(LogFilter filter, std::shared_ptr<spdlog::sinks::sink> inner);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  LogFilter filter_;
  std::shared_ptr<spdlog::sinks::sink> inner_;
};

}  // namespace tov_common::log
