/*
 * Exercises how an option value is resolved, filtered and written to the second record file, and
 * how whole records are swapped in and compared with what is already held. Override, default and
 * shared records are process-wide, so the tests that touch them run in a fresh process with known
 * seeds, while the two map helpers are tested on local maps. The usual path is seed, then store or
 * plant a file, then compare both the lookup and a reload from disk. Whether a call wrote anything
 * is judged by the file's existence or its modification time.
 */
#include "config/options.h"

#include <thread>

#include <gtest/gtest.h>

#include "config/config2.h"
#include "config/key_pair.h"
#include "config/paths.h"
#include "config/record_exchange.h"
#include "config/trusted_devices_cache_entries.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::LogCapture;
using config_test::read_file;
using config_test::write_file;

std::filesystem::path file2() { return config_file_path("2"); }

// A fresh process whose maps hold: override a = "" and o = "forced", default d = "dflt".
void in_fresh_process(const std::function<void()>& body) {
  config_test::in_fresh_process([&] {
    // Assignment replaces the whole override map, whereas the default map only gains or overwrites
    // d, so defaults that were already there survive.
    override_settings().values = {{"a", ""}, {"o", "forced"}};
    default_settings().values.insert_or_assign("d", "dflt");
    body();
  });
}

// Writes the file directly and so bypasses the filter in store_option. That lets a test plant an
// entry store_option would drop, such as a stored value under the overridden key o. Callers run it
// first in the fresh process, before any lookup.
void store_options_file(const OptionMap& options) {
  Config2 config;
  config.options = options;
  write_config2(config);
}

TEST(LookupOptionTest, OverrideThenStoredThenDefaultThenEmpty) {
  in_fresh_process([] {
    store_options_file({{"a", "stored"}, {"s", "stored"}, {"d", "mine"}, {"o", "stored"}});
    // The presence of the key decides, not its content: an empty override still hides the stored
    // value.
    EXPECT_EQ(lookup_option("a"), "");
    EXPECT_EQ(lookup_option("o"), "forced");
    EXPECT_EQ(lookup_option("s"), "stored");
    EXPECT_EQ(lookup_option("d"), "mine");
    // No map seeded here holds relay-server, yet the result is not empty: it is derived from
    // another option with the port appended. Comparing two lookups keeps the test independent of
    // the server's name.
    EXPECT_EQ(lookup_option("relay-server"), lookup_option("custom-rendezvous-server") + ":21117");
    EXPECT_EQ(lookup_option("missing"), "");
  });
}

TEST(LookupInMapsTest, FirstHitWinsEvenWhenEmpty) {
  LockedOptionMap first, last;
  first.values = {{"k", ""}};
  last.values = {{"k", "last"}, {"m", "last"}, {"only-last", "x"}};
  const OptionMap middle = {{"k", "middle"}, {"m", "middle"}};
  EXPECT_EQ(lookup_in_maps(first, middle, last, "k"), "");
  EXPECT_EQ(lookup_in_maps(first, middle, last, "m"), "middle");
  EXPECT_EQ(lookup_in_maps(first, middle, last, "only-last"), "x");
  // Absence gives nullopt, which stays distinct from the empty string found for k.
  EXPECT_EQ(lookup_in_maps(first, middle, last, "none"), std::nullopt);
}

// A pair is storable when the key has no override and the value differs from the key's default. A
// missing default is not an empty one: e="" equals its default and is refused, while n="" has no
// default and passes. The comparison is case-sensitive, so d="V" passes.
TEST(IsOptionStorableTest, OverrideKeyOrDefaultValueIsNotStorable) {
  LockedOptionMap overrides, defaults;
  overrides.values = {{"o", ""}};
  defaults.values = {{"d", "v"}, {"e", ""}};
  struct Case {
    const char* key;
    const char* value;
    bool storable;
  };
  const Case cases[] = {{"o", "x", false}, {"o", "", false}, {"d", "v", false}, {"d", "V", true},
                        {"d", "", true},   {"e", "", false}, {"n", "", true},   {"n", "x", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_option_storable(overrides, c.key, defaults, c.value), c.storable)
        << c.key << "=" << c.value;
  }
}

TEST(StoreOptionTest, StoresChangesAndRemovesDefaultsEmptiesAndOverrides) {
  in_fresh_process([] {
    store_option("s", "1");
    EXPECT_EQ(load_config2().options, (OptionMap{{"s", "1"}}));
    store_option("d", "custom");
    EXPECT_EQ(lookup_option("d"), "custom");
    store_option("d", "dflt");
    EXPECT_EQ(lookup_option("d"), "dflt");
    // For store_option an empty value means removal, although is_option_storable would accept it
    // for a key without a default. With d already gone for matching its default and o refused, the
    // stored map ends up empty.
    store_option("s", "");
    store_option("o", "value");
    EXPECT_EQ(load_config2().options, OptionMap{});
    EXPECT_EQ(lookup_option("o"), "forced");
  });
}

TEST(StoreOptionTest, OverrideKeyRemovesAStoredEntry) {
  in_fresh_process([] {
    store_options_file({{"o", "old"}, {"s", "1"}});
    // An overridden key is not merely skipped: the entry already in the file is erased, so "old"
    // cannot come back once the override is gone.
    store_option("o", "new");
    EXPECT_EQ(load_config2().options, (OptionMap{{"s", "1"}}));
  });
}

TEST(StoreOptionTest, NothingChangedWritesNoFile) {
  in_fresh_process([] {
    store_option("d", "dflt");
    store_option("s", "");
    store_option("o", "x");
    // The three calls above store a default, remove an absent key and set an overridden one. Each
    // leaves the map as it was, so the file must not even be created.
    EXPECT_FALSE(std::filesystem::exists(file2()));
    store_option("s", "1");
    const auto written = std::filesystem::last_write_time(file2());
    // Moves the time stamp back an hour so that a rewrite shows up however coarse the file
    // system's clock is.
    std::filesystem::last_write_time(file2(), written - std::chrono::hours(1));
    store_option("s", "1");
    store_option("d", "dflt");
    EXPECT_EQ(std::filesystem::last_write_time(file2()), written - std::chrono::hours(1));
  });
}

TEST(StoreOptionTest, ConcurrentStoresLoseNothing) {
  in_fresh_process([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        // The keys are k0 to k39 without overlap, because t * 10 + i is unique for i below 10. A
        // count under 40 therefore means that one thread's change was overwritten by another's.
        for (int i = 0; i < 10; ++i) store_option("k" + std::to_string(t * 10 + i), "v");
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(load_config2().options.size(), 40u);
    EXPECT_EQ(shared_config2().value.options.size(), 40u);
  });
}

TEST(SetOptionsTest, KeepsEmptyValuesButDropsDefaultsAndOverrides) {
  in_fresh_process([] {
    set_options({{"s", ""}, {"d", "dflt"}, {"o", "x"}, {"n", "1"}});
    // Unlike store_option, set_options keeps an empty value: s="" survives, while the default d
    // and the overridden o are filtered out.
    EXPECT_EQ(load_config2().options, (OptionMap{{"s", ""}, {"n", "1"}}));
    const auto written = std::filesystem::last_write_time(file2());
    std::filesystem::last_write_time(file2(), written - std::chrono::hours(1));
    // After filtering, this leaves the same two entries as before, only listed in another order,
    // so nothing is written.
    set_options({{"n", "1"}, {"s", ""}, {"o", "y"}});
    EXPECT_EQ(std::filesystem::last_write_time(file2()), written - std::chrono::hours(1));
  });
}

TEST(GetOptionsTest, OverridesThenStoredOnTopOfDefaults) {
  in_fresh_process([] {
    store_options_file({{"o", "stored"}, {"d", "mine"}, {"s", "1"}});
    const OptionMap options = get_options();
    EXPECT_EQ(options.at("o"), "forced");
    EXPECT_EQ(options.at("a"), "");
    EXPECT_EQ(options.at("d"), "mine");
    EXPECT_EQ(options.at("s"), "1");
    // The test seeds no "key" anywhere; its presence shows that the defaults a process starts with
    // are part of the result.
    EXPECT_EQ(options.count("key"), 1u);
  });
}

TEST(RecordExchangeTest, SetConfigStoresChangesAndInvalidatesAStaleKeyPair) {
  in_fresh_process([] {
    const KeyPair pair = ensure_key_pair();
    // Lets pending stores of the new pair finish, so that the record fetched next can be compared
    // without a race.
    wait_for_key_pair_stores();
    Config config = get_config();
    LogCapture log;
    EXPECT_FALSE(set_config(config));
    // A change outside the key pair is stored but must leave the cached pair alone, hence the
    // check that the log stays without the invalidation line.
    config.keys_confirmed["k"] = true;
    EXPECT_TRUE(set_config(config));
    EXPECT_EQ(read_config_file().keys_confirmed, config.keys_confirmed);
    EXPECT_FALSE(log.contains("key pair cache invalidated"));
    EXPECT_EQ(ensure_key_pair(), pair);

    // This pair differs from the cached one, so the cache has to be dropped; otherwise
    // ensure_key_pair would go on returning the old pair.
    config.key_pair = {Bytes(64, 4), Bytes(32, 5)};
    EXPECT_TRUE(set_config(config));
    EXPECT_TRUE(log.contains("tov_common::config|info|key pair cache invalidated"));
    EXPECT_EQ(ensure_key_pair(), config.key_pair);
  });
}

TEST(RecordExchangeTest, SetConfig2ComparesEveryField) {
  in_fresh_process([] {
    Config2 config = get_config2();
    EXPECT_FALSE(set_config2(config));
    config.socks = Socks5Server{};
    EXPECT_TRUE(set_config2(config));
    EXPECT_FALSE(set_config2(config));
    config.options["x"] = "1";
    EXPECT_TRUE(set_config2(config));
    EXPECT_EQ(load_config2().options, config.options);
    EXPECT_EQ(get_config2(), config);
  });
}

TEST(RecordExchangeTest, SetConfig2WithNewTrustedDevicesMarksTheCacheNotLoaded) {
  in_fresh_process([] {
    // Puts the cache in the loaded state with no devices. The checks below ask whether it is
    // loaded, not whether it holds entries.
    replace_trusted_devices_cache({});
    Config2 config = get_config2();
    // Changing another field stores the record but keeps the cache; a different trusted_devices
    // text is what makes it stale.
    config.serial = 3;
    EXPECT_TRUE(set_config2(config));
    EXPECT_TRUE(cached_trusted_devices());
    config.trusted_devices = "00changed";
    EXPECT_TRUE(set_config2(config));
    EXPECT_FALSE(cached_trusted_devices());
  });
}

}  // namespace
}  // namespace tov_common::config
