#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "config/config.h"
#include "config/config2.h"
#include "config/paths.h"
#include "config/settings_maps.h"
#include "config/trusted_devices_cache.h"

namespace tov_common::config::testing_support {

// Collects the records logged through the process-wide logger while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    sink->set_pattern("%n|%l|%v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return lines_.str(); }
  bool contains(const std::string& line) const { return text().find(line) != std::string::npos; }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::ostringstream lines_;
};

// Points HOME at a fresh directory and resets the process-wide records and maps, so every
// test starts from an empty store; the maps are restored afterwards.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/norvane-store-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("HOME", pattern, 1);
    saved_defaults_ = copy(default_settings());
    saved_builtins_ = copy(builtin_settings());
    {
      SharedConfig& shared = shared_config();
      std::unique_lock guard(shared.lock);
      shared.value = Config{};
    }
    {
      SharedConfig2& shared = shared_config2();
      std::unique_lock guard(shared.lock);
      shared.value = Config2{};
    }
    invalidate_trusted_devices_cache();
    std::filesystem::remove_all(config_dir(""));
  }

  void TearDown() override {
    restore(default_settings(), saved_defaults_);
    restore(builtin_settings(), saved_builtins_);
    restore(override_settings(), {});
    restore(preset_settings(), {});
    std::filesystem::remove_all(home_);
  }

  static void set_entry(LockedOptionMap& map, const std::string& key, const std::string& value) {
    std::unique_lock guard(map.lock);
    map.values.insert_or_assign(key, value);
  }
  static void erase_entry(LockedOptionMap& map, const std::string& key) {
    std::unique_lock guard(map.lock);
    map.values.erase(key);
  }

  static Config2 config2() {
    SharedConfig2& shared = shared_config2();
    std::shared_lock guard(shared.lock);
    return shared.value;
  }
  static Config config() {
    SharedConfig& shared = shared_config();
    std::shared_lock guard(shared.lock);
    return shared.value;
  }

  // Whether the record file of the suffix exists; removing it shows whether a step stores.
  static bool file_exists(const std::string& suffix) {
    return std::filesystem::exists(config_file_path(suffix));
  }
  static void remove_file(const std::string& suffix) {
    std::filesystem::remove(config_file_path(suffix));
  }

  std::filesystem::path home_;

 private:
  static OptionMap copy(LockedOptionMap& map) {
    std::shared_lock guard(map.lock);
    return map.values;
  }
  static void restore(LockedOptionMap& map, OptionMap values) {
    std::unique_lock guard(map.lock);
    map.values = std::move(values);
  }

  OptionMap saved_defaults_;
  OptionMap saved_builtins_;
};

}  // namespace tov_common::config::testing_support
