/*
 * Keeps process-wide state apart between transport tests: the override settings, emptied when a
 * TestEnvironment begins and ends, and the spdlog registry, where LogCapture puts loggers that
 * write to its own sink. Tests set options in between and read the captured lines back.
 */
#include "test_env.h"

#include <spdlog/spdlog.h>

#include "config/settings_maps.h"

namespace transport_test {

namespace {
const char* const kTargets[] = {"tov_common::proxy", "tov_common::websocket",
                                "tov_common::verifier"};
}

TestEnvironment::TestEnvironment() { clear_options(); }

TestEnvironment::~TestEnvironment() { clear_options(); }

// Replaces an earlier value for the same key; the setting lasts until clear_options runs.
void set_option(const std::string& key, const std::string& value) {
  auto& map = tov_common::config::override_settings();
  std::unique_lock lock(map.lock);
  map.values[key] = value;
}

void clear_options() {
  auto& map = tov_common::config::override_settings();
  std::unique_lock lock(map.lock);
  map.values.clear();
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard guard(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard guard(mutex_);
    lines_.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held, so it must not lock it again. The raw payload
  // is stored without a pattern, for example "info|connected".
  void sink_it_(const spdlog::details::log_msg& message) override {
    const auto level = spdlog::level::to_string_view(message.level);
    lines_.push_back(std::string(level.data(), level.size()) + "|" +
                     std::string(message.payload.data(), message.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  for (const char* target : kTargets) {
    // register_logger throws on a name already in use, so any earlier logger goes first. It is not
    // put back afterwards.
    spdlog::drop(target);
    auto logger = std::make_shared<spdlog::logger>(target, sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
}

LogCapture::~LogCapture() {
  for (const char* target : kTargets) spdlog::drop(target);
}

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }

std::vector<std::string> LogCapture::lines_at(const std::string& level) const {
  std::vector<std::string> matching;
  for (const auto& line : lines()) {
    // Including the bar makes the level match in full; "info" turns "info|connected" into
    // "connected".
    if (line.starts_with(level + "|")) matching.push_back(line.substr(level.size() + 1));
  }
  return matching;
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace transport_test
