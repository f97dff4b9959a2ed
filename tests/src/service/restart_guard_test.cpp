/*
 * Checks that option changes made under a RestartGuard raise the right restart flag and log line,
 * along with the small process-wide registries beside it. The guard tests change values through
 * the override map while a guard is alive, and look at the flags once it has gone out of scope.
 * Flags, overrides and registries outlive a test, so the fixture resets the flags and restores the
 * map, and new values carry a unique suffix.
 */
#include "server/restart_guard.h"

#include <mutex>
#include <shared_mutex>

#include <gtest/gtest.h>

#include "config/settings_maps.h"
#include "server/connection_registry.h"
#include "server/restart_signals.h"
#include "server/switch_sides.h"
#include "server/voice_call_input.h"
#include "service_test_support.h"

namespace {

using namespace libkestrio::server;
using namespace std::chrono_literals;

// Effective option values are changed through the override map, which the lookup reads first.
void set_effective(const std::string& key, const std::string& value) {
  auto& map = tov_common::config::override_settings();
  std::unique_lock guard(map.lock);
  map.values[key] = value;
}

class RestartGuardTest : public ::testing::Test {
 protected:
  service_test::ServiceEnvironment environment;
  service_test::LogCapture log;
  tov_common::config::OptionMap kept_overrides;

  void SetUp() override {
    restart_flags().server_restart = false;
    restart_flags().audio_restart = false;
    std::shared_lock guard(overrides().lock);
    // Copied under the lock, so TearDown can put back the whole map, including keys the test
    // added.
    kept_overrides = overrides().values;
  }
  // The override map lives for the whole process: later tests must not read these values.
  void TearDown() override {
    std::unique_lock guard(overrides().lock);
    overrides().values = kept_overrides;
  }
  static tov_common::config::LockedOptionMap& overrides() { return tov_common::config::override_settings(); }
  // Each value is made unique, so that it differs from what an earlier test left.
  void change(const std::vector<std::pair<std::string, std::string>>& values) {
    RestartGuard guard;
    for (const auto& [key, value] : values) set_effective(key, value + service_test::unique_app_name());
  }
};

TEST_F(RestartGuardTest, ServerKeysSignalOneRestart) {
  // The second case changes two keys together and must still log a single restart.
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"allow-insecure-tls-fallback", "Y"}},
      {{"stop-service", "Y"}, {"api-server", "https://api.example"}},
      {{"allow-websocket", "Y"}},
      {{"disable-udp", "Y"}},
      {{"custom-rendezvous-server", "rs.example"}},
  };
  int restarts = 0;
  for (const auto& values : cases) {
    restart_flags().server_restart = false;
    change(values);
    EXPECT_TRUE(restart_flags().server_restart) << values.front().first;
    // The log is not emptied between cases, so the expected count grows by one with each of them.
    EXPECT_EQ(log.count("server restart"), ++restarts) << values.front().first;
    EXPECT_FALSE(restart_flags().audio_restart);
  }
}

TEST_F(RestartGuardTest, NothingChangedNothingRaised) {
  change({});
  // The whitelist value does change, but it is not a key that calls for a restart.
  change({{"whitelist", "1.2.3.4"}});
  EXPECT_FALSE(restart_flags().server_restart);
  EXPECT_FALSE(restart_flags().audio_restart);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(RestartGuardTest, AudioInputRestartsTheAudioServiceOnly) {
  change({{"audio-input", "Mic 2"}});
  EXPECT_TRUE(restart_flags().audio_restart);
  EXPECT_FALSE(restart_flags().server_restart);
  EXPECT_EQ(log.count("restart the audio service, freezing now..."), 1);
}

TEST_F(RestartGuardTest, VoiceCallInputFollowsTheOptionAsPresentText) {
  change({{"voice-call-input", "Headset"}});
  EXPECT_TRUE(voice_call_input()->starts_with("Headset"));
  {
    // The inner scope ends the guard before the expectations below, which read what it leaves
    // behind.
    RestartGuard guard;
    set_effective("voice-call-input", "");
  }
  // Clearing the option leaves an empty text, not an absent value. It differs from the headset
  // name, so it counts as the second audio restart.
  EXPECT_EQ(voice_call_input(), std::optional<std::string>(""));
  EXPECT_EQ(log.count("restart the audio service"), 2);
  // Setting the value already in force logs nothing. With false as the second argument, the next
  // call leaves the input as it was.
  set_voice_call_input("", true);
  EXPECT_EQ(log.count("restart the audio service"), 2);
  set_voice_call_input("Other", false);
  EXPECT_EQ(voice_call_input(), std::optional<std::string>(""));
}

// A check with the wrong id leaves the entry in place, while a match removes it, so the same check
// fails the second time. An entry 9 s old still matches; at 10 s it has expired.
TEST(SwitchSidesTest, ExpectedEntriesMatchOnceAndExpireAfterTenSeconds) {
  const Uuid uuid{1, 2, 3};
  const Uuid other{9};
  const auto now = SwitchSidesClock::now();
  EXPECT_FALSE(check_switch_sides_uuid("peer", uuid));
  expect_switch_sides("peer", uuid, now - 9s);
  EXPECT_FALSE(check_switch_sides_uuid("peer", other));
  EXPECT_TRUE(check_switch_sides_uuid("peer", uuid));
  EXPECT_FALSE(check_switch_sides_uuid("peer", uuid));
  expect_switch_sides("late", uuid, now - 10s);
  EXPECT_FALSE(check_switch_sides_uuid("late", uuid));
}

TEST(ConnectionRegistryTest, CountsAndAggregates) {
  set_connections({{1, kVideoConnection}, {2, 1}, {3, kVideoConnection}});
  EXPECT_EQ(count_video_connections(), 2u);
  const struct {
    std::vector<ControlPermissionRecord> records;
    std::optional<bool> result;
  } cases[] = {{{}, std::nullopt},
               {{{1, 0}, {2, 3}}, std::nullopt},
               {{{1, 2}}, true},
               {{{1, 2}, {2, 1}}, false}};
  for (const auto& [records, result] : cases) {
    set_control_permissions(records);
    EXPECT_EQ(control_permissions_remote_modify(), result);
  }
}

}  // namespace
