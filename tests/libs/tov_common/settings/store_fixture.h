/*
 * Gives the store tests one fixture that keeps them apart from the real configuration and from
 * each other. SetUp has to run before a test touches a record, so a derived fixture that overrides
 * SetUp or TearDown must call the base version too. The helpers take the lock of the map or record
 * they use, so a test must not hold that lock when it calls them.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/config2.h"
#include "config/paths.h"
#include "config/settings_maps.h"
#include "config/trusted_devices_cache.h"
#include "support/temp_dir.h"

namespace tov_common::config::testing_support {

// Points HOME at a fresh directory and resets the process-wide records and maps, so every
// test starts from an empty store; the maps are restored afterwards.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // HOME is set before config_dir is used below; otherwise remove_all would work on a directory
    // outside the temporary one.
    setenv("HOME", home_.path().c_str(), 1);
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
    // The cache is separate from Config2, so resetting the record alone would leave devices of an
    // earlier test readable.
    invalidate_trusted_devices_cache();
    std::filesystem::remove_all(config_dir(""));
  }

  // Overrides and presets are emptied and not restored, so tests may count on both being empty
  // after another test of this fixture.
  void TearDown() override {
    restore(default_settings(), saved_defaults_);
    restore(builtin_settings(), saved_builtins_);
    restore(override_settings(), {});
    restore(preset_settings(), {});
  }

  static void set_entry(LockedOptionMap& map, const std::string& key, const std::string& value) {
    std::unique_lock guard(map.lock);
    map.values.insert_or_assign(key, value);
  }
  static void erase_entry(LockedOptionMap& map, const std::string& key) {
    std::unique_lock guard(map.lock);
    map.values.erase(key);
  }

  // The copy is made under the shared lock and can be compared without holding it; changing the
  // copy does not change the record.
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

 private:
  static OptionMap copy(LockedOptionMap& map) {
    std::shared_lock guard(map.lock);
    return map.values;
  }
  static void restore(LockedOptionMap& map, OptionMap values) {
    std::unique_lock guard(map.lock);
    map.values = std::move(values);
  }

  // GoogleTest builds a new fixture object for each test, so each test has a directory of its own.
  norvane_test::TempDir home_{"norvane-store-test"};
  OptionMap saved_defaults_;
  OptionMap saved_builtins_;
};

}  // namespace tov_common::config::testing_support
