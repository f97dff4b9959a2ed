/*
 * Checks the trusted device list from its JSON form up to the sealed field in Config2. Plain tests
 * cover writing, parsing and pruning without a store. The fixture tests follow a list through
 * storing, reading and removing: its JSON is sealed into the shared record and the file, while
 * reads are answered from a cache that an exchanged record replaces. A generation number makes the
 * cache refuse a fill that began before a newer store.
 */
#include "config/trusted_devices.h"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/record_exchange.h"
#include "config/sealed_value.h"
#include "config/trusted_devices_cache_entries.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace tov_common::config {
namespace {

using norvane_test::LogCapture;
using testing_support::StoreTest;
using Devices = std::vector<TrustedDevice>;

// Devices made without a hardware id share {1, 2}, so tests that remove by id pass their own.
TrustedDevice device(std::string id, std::int64_t time, Bytes hwid = {1, 2}) {
  return {std::move(hwid), time, std::move(id), "name", "Mac OS"};
}

// The expected text is a raw string: its \n is the two-character JSON escape, while é stays as the
// unescaped UTF-8 bytes C3 A9. Keys keep a fixed order and hardware ids are written as numbers.
TEST(TrustedDevicesJson, WritesCompactOrderedJson) {
  const Devices devices{{{0, 17, 255}, -5, "123", "Ann's \"Mac\"\n\xC3\xA9", "Linux"}};
  EXPECT_EQ(trusted_devices_json(devices),
            R"([{"hwid":[0,17,255],"time":-5,"id":"123","name":"Ann's \"Mac\"\né","platform":"Linux"}])");
  EXPECT_EQ(trusted_devices_json({}), "[]");
}

// The same device in three forms: an object in written order, an object with shuffled keys and an
// unknown one, and an array whose values go by position. A hardware id given as "ab" is read as
// the bytes 97 and 98, and the time is the largest signed 64-bit number.
TEST(TrustedDevicesJson, ReadsTheAcceptedForms) {
  const TrustedDevice expected{{97, 98}, 9223372036854775807, "1", "n", "p"};
  for (const char* text : {
           R"([{"hwid":[97,98],"time":9223372036854775807,"id":"1","name":"n","platform":"p"}])",
           R"( [ {"platform":"p","extra":{"hwid":1},"name":"n","id":"1","time":9223372036854775807,"hwid":"ab"} ] )",
           R"([["ab",9223372036854775807,"1","n","p"]] )",
       }) {
    const auto devices = parse_trusted_devices(text);
    ASSERT_TRUE(devices) << text;
    EXPECT_EQ(*devices, Devices{expected}) << text;
  }
}

// A good device stands before each bad one, so an empty result proves that no partial list is
// returned. The limits are tested one step outside: byte 256, and a time one above the signed
// 64-bit maximum. Text after the list and a bare object without the list are refused too.
TEST(TrustedDevicesJson, RefusesTheWholeListForOneBadDevice) {
  const std::string good = R"({"hwid":[1],"time":1,"id":"1","name":"n","platform":"p"})";
  for (const std::string& bad : {
           std::string(R"({"hwid":[1],"time":1,"id":"1","name":"n"})"),                  // missing key
           std::string(R"({"hwid":[1],"time":1,"time":2,"id":"1","name":"n","platform":"p"})"),
           std::string(R"([[1],1,"1","n"])"),                                             // four values
           std::string(R"({"hwid":[1],"time":1.5,"id":"1","name":"n","platform":"p"})"),
           std::string(R"({"hwid":[1],"time":9223372036854775808,"id":"1","name":"n","platform":"p"})"),
           std::string(R"({"hwid":[256],"time":1,"id":"1","name":"n","platform":"p"})"),
           std::string(R"({"hwid":[1],"time":1,"id":1,"name":"n","platform":"p"})"),
       }) {
    EXPECT_FALSE(parse_trusted_devices("[" + good + "," + bad + "]")) << bad;
  }
  EXPECT_FALSE(parse_trusted_devices("[" + good + "] x"));
  EXPECT_FALSE(parse_trusted_devices(good));
}

// A device exactly kTrustLifetimeMs old stays and one a millisecond older goes. A time in the
// future is kept as well, and the order does not change.
TEST(TrustedDevicesPruning, KeepsDevicesUpToExactlyNinetyDays) {
  // A fixed time makes the border exact, which the real clock could not.
  const std::int64_t now = 10'000'000'000'000;
  const auto kept = prune_expired({device("edge", now - kTrustLifetimeMs),
                                   device("old", now - kTrustLifetimeMs - 1),
                                   device("new", now), device("future", now + 5)},
                                  now);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].id, "edge");
  EXPECT_EQ(kept[1].id, "new");
  EXPECT_EQ(kept[2].id, "future");
}

class TrustedDevicesTest : public StoreTest {
 protected:
  // Replaces Config2's sealed list the way a whole-record exchange does.
  static void exchange_list(const std::string& json) {
    Config2 next = get_config2();
    next.trusted_devices = encrypt_stored_value(json, kTrustedDevicesLengthLimit);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(set_config2(next));
  }
  // Opens the text from the file and not from the shared record. The fallback is not valid JSON,
  // so a value that fails to open cannot match an expected list.
  static std::string stored_json() {
    const OpenedValue opened = decrypt_stored_value(load_config2().trusted_devices, kSealedMarker);
    return opened.opened ? opened.text : "<not sealed>";
  }
};

TEST_F(TrustedDevicesTest, StoreSealsPrunesAndReadComesFromTheCache) {
  const std::int64_t now = now_ms();
  // The old device is a full minute past its lifetime, so the result does not hang on the exact
  // millisecond at which the store reads the clock.
  store_trusted_devices({device("1", now), device("old", now - kTrustLifetimeMs - 60'000)});
  EXPECT_TRUE(config2().trusted_devices.starts_with("00"));
  EXPECT_EQ(stored_json(), trusted_devices_json({device("1", now)}));

  {  // A cached read does not open the stored text again.
    SharedConfig2& shared = shared_config2();
    std::unique_lock guard(shared.lock);
    shared.value.trusted_devices = "damaged";
  }
  EXPECT_EQ(read_trusted_devices(), Devices{device("1", now)});
}

// The exchange bypasses the pruning done on storing, so the old device is really in the sealed
// text. The read has to drop it and also write the shorter list back.
TEST_F(TrustedDevicesTest, ReadThatPrunesStoresThePrunedList) {
  const std::int64_t now = now_ms();
  exchange_list(trusted_devices_json({device("old", now - kTrustLifetimeMs - 60'000),
                                      device("1", now)}));
  EXPECT_EQ(read_trusted_devices(), Devices{device("1", now)});
  EXPECT_EQ(stored_json(), trusted_devices_json({device("1", now)}));
}

// An empty list is stored as a sealed "[]" and not as an empty field.
TEST_F(TrustedDevicesTest, StoringAnEmptyListWritesSealedEmptyJson) {
  store_trusted_devices({});
  EXPECT_EQ(stored_json(), "[]");
  EXPECT_TRUE(read_trusted_devices().empty());
  EXPECT_EQ(trusted_devices_text(), "[]");
}

TEST_F(TrustedDevicesTest, RefusesAListOverOneMebibyte) {
  const std::int64_t now = now_ms();
  store_trusted_devices({device("kept", now)});
  const std::string sealed_before = config2().trusted_devices;

  // With an empty name the JSON takes base bytes, and each 'x' adds one, so a name of limit + 1 -
  // base letters gives exactly 1048577 bytes, one over the limit.
  TrustedDevice big = device("big", now);
  big.name.clear();
  const std::size_t base = trusted_devices_json({big}).size();
  big.name.assign(kTrustedDevicesJsonLimit + 1 - base, 'x');
  ASSERT_EQ(trusted_devices_json({big}).size(), 1048577u);

  LogCapture log;
  // A refused list must leave both the sealed text and the cached list as they were.
  store_trusted_devices({big});
  EXPECT_TRUE(log.contains("tov_common::config|error|Trusted devices too large: 1048577"));
  EXPECT_EQ(config2().trusted_devices, sealed_before);
  EXPECT_EQ(read_trusted_devices(), Devices{device("kept", now)});

  big.name.pop_back();  // exactly 1048576 bytes is accepted
  store_trusted_devices({big});
  EXPECT_EQ(read_trusted_devices(), Devices{big});
}

// JSON in the field without a seal is not accepted as a list. The file is removed after
// set_config2, so a write by the read would show; the plain text must also stay in the record.
TEST_F(TrustedDevicesTest, UnsealedJsonReadsEmptyAndIsLeftAlone) {
  const std::string plain = trusted_devices_json({device("1", now_ms())});
  Config2 next = get_config2();
  next.trusted_devices = plain;
  set_config2(next);
  remove_file("2");
  EXPECT_TRUE(read_trusted_devices().empty());
  EXPECT_FALSE(file_exists("2"));
  EXPECT_EQ(config2().trusted_devices, plain);
}

// One id removes all devices that carry it, here a and c. An id that matches nothing still seals
// the list again: the sealed text changes while the JSON inside stays the same.
TEST_F(TrustedDevicesTest, RemoveByHardwareIdAlwaysRewrites) {
  const std::int64_t now = now_ms();
  store_trusted_devices({device("a", now, {1}), device("b", now, {2}), device("c", now, {1})});
  remove_trusted_devices({{1}});
  EXPECT_EQ(read_trusted_devices(), Devices{device("b", now, {2})});

  const std::string sealed_before = config2().trusted_devices;
  remove_trusted_devices({{9}});
  EXPECT_NE(config2().trusted_devices, sealed_before);
  EXPECT_EQ(stored_json(), trusted_devices_json({device("b", now, {2})}));
}

TEST_F(TrustedDevicesTest, HardwareIdReadAsTextIsWrittenBackAsBytes) {
  const std::int64_t now = now_ms();
  exchange_list(R"([{"hwid":"ab","time":)" + std::to_string(now) +
                R"(,"id":"1","name":"n","platform":"p"}])");
  // No ids means nothing is removed, so this is a plain rewrite that shows the form in which "ab"
  // is written.
  remove_trusted_devices({});
  EXPECT_NE(stored_json().find(R"("hwid":[97,98])"), std::string::npos);
}

// The first read makes sure that a list is cached before the record is exchanged.
TEST_F(TrustedDevicesTest, ExchangedRecordReplacesTheCachedList) {
  const std::int64_t now = now_ms();
  store_trusted_devices({device("a", now, {1})});
  ASSERT_EQ(read_trusted_devices(), Devices{device("a", now, {1})});

  exchange_list(trusted_devices_json({device("a", now, {1}), device("b", now, {2})}));
  EXPECT_EQ(read_trusted_devices(), (Devices{device("a", now, {1}), device("b", now, {2})}));

  // No read comes between this exchange and the removal, so the removal itself must start from the
  // exchanged list. Working from the cached one would keep b and lose c.
  exchange_list(trusted_devices_json({device("a", now, {1}), device("c", now, {3})}));
  remove_trusted_devices({{1}});
  EXPECT_EQ(read_trusted_devices(), Devices{device("c", now, {3})});
  EXPECT_EQ(stored_json(), trusted_devices_json({device("c", now, {3})}));
}

// Plays a race out in one thread: the generation is taken as a read would take it, a store comes
// in between, and the late fill with the old number is ignored.
TEST_F(TrustedDevicesTest, ReadStartedBeforeAStoreDoesNotOverwriteTheStoredList) {
  const std::int64_t now = now_ms();
  const std::uint64_t seen_by_read = trusted_devices_cache_generation();
  store_trusted_devices({device("new", now)});
  fill_trusted_devices_cache({device("stale", now)}, seen_by_read);
  EXPECT_EQ(read_trusted_devices(), Devices{device("new", now)});

  // After the invalidation a fill with the current number is accepted and answered, although the
  // record still holds "new". So it was the generation that refused the stale fill.
  invalidate_trusted_devices_cache();
  const std::uint64_t current = trusted_devices_cache_generation();
  fill_trusted_devices_cache({device("read", now)}, current);
  EXPECT_EQ(read_trusted_devices(), Devices{device("read", now)});
}

}  // namespace
}  // namespace tov_common::config
