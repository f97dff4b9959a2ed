/*
 * Gives each test its own app name and captures what is logged through spdlog's default logger.
 * Constructing a ServiceEnvironment sets a fresh name in the config, and destroying it deletes the
 * folders under /tmp derived from that name. A LogCapture swaps the default logger for one that
 * writes to its sink, and its destructor puts the old one back, so nested captures must end in
 * reverse order.
 */
#include "service_test_support.h"

#include <unistd.h>

#include <atomic>
#include <vector>

#include <spdlog/spdlog.h>

#include "config/paths.h"

namespace service_test {

std::string unique_app_name() {
  static std::atomic<int> counter{0};
  // The pid separates concurrent processes and the counter separates calls within one: pid 4100
  // yields SvcTest4100x0, then SvcTest4100x1.
  return "SvcTest" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

ServiceEnvironment::ServiceEnvironment() : app_name_(unique_app_name()) {
  tov_common::config::set_app_name(app_name_);
}

void remove_endpoint_folders(const std::string& app_name) {
  std::error_code ignored;
  std::filesystem::remove_all("/tmp/" + app_name + "-service", ignored);
  std::filesystem::remove_all("/tmp/" + app_name + "-" + std::to_string(geteuid()), ignored);
  const std::string moved_aside = app_name + "-service.untrusted-";
  // Paths are gathered first because deleting entries during a directory scan leaves it
  // unspecified what the iterator still visits.
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    if (entry.path().filename().string().starts_with(moved_aside)) found.push_back(entry.path());
  }
  for (const auto& path : found) std::filesystem::remove_all(path, ignored);
}

ServiceEnvironment::~ServiceEnvironment() { remove_endpoint_folders(app_name_); }

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() {
    // base_sink holds this same mutex while it calls sink_it_, so the copy never overlaps an
    // append.
    std::lock_guard guard(mutex_);
    return records_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const auto level = spdlog::level::to_string_view(msg.level);
    // The message only views its text, so the strings are copied to outlive the call.
    records_.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()),
                        std::string(level.begin(), level.end()),
                        std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

 private:
  std::vector<LogRecord> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()), old_logger_(spdlog::default_logger()) {
  auto logger = std::make_shared<spdlog::logger>("capture", sink_);
  // A new logger starts at info, which would drop debug and trace messages.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(old_logger_); }

std::vector<LogRecord> LogCapture::records() const { return sink_->records(); }

int LogCapture::count(const std::string& fragment) const {
  int found = 0;
  for (const auto& record : records()) {
    // Counts records, not occurrences: a text holding the fragment twice adds one.
    if (record.text.find(fragment) != std::string::npos) ++found;
  }
  return found;
}

}  // namespace service_test
