/*
 * Exercises the accessors for single fields of the two records: the id, the key confirmation, the
 * unlock PIN and flags computed from settings. Each of those tests runs in a fresh process with a
 * fixed hardware address, calls a setter or seeds a map, and then compares the getter, the shared
 * record or the file read again. Sealed fields are decrypted before they are compared. The random
 * string test needs none of this state.
 */
#include "config/record_fields.h"

#include <set>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/config2.h"
#include "config/key_pair.h"
#include "config/options.h"
#include "config/paths.h"
#include "config/random_string.h"
#include "config/sealed_value.h"
#include "lib/host_identity.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using lib::HardwareAddress;
using lib::QueryResult;

// Replaces the process-wide identity source, so a later call in the same process overrides an
// earlier one. The list is captured by value because the lambda is called after this function has
// returned.
void use_addresses(std::vector<HardwareAddress> addresses) {
  lib::set_host_identity_source(
      {[] { return QueryResult<std::string>::success("host"); },
       [addresses] { return QueryResult<std::vector<HardwareAddress>>::success(addresses); }});
}

void in_fresh_process(const std::function<void()>& body) {
  config_test::in_fresh_process([&] {
    use_addresses({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}});
    body();
  });
}

TEST(GetIdTest, EmptyIdIsGeneratedAtFirstCallOrStaysEmpty) {
  in_fresh_process([] {
    // With no address there is nothing to build an id from. The empty result must not be stored,
    // so that a later call can still generate one.
    use_addresses({});
    EXPECT_EQ(get_id(), "");
    EXPECT_FALSE(std::filesystem::exists(config_file_path("")));
    use_addresses({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}});
    // The id comes from the last four address bytes, 22 33 44 55, with the leading 2 cleared:
    // 0x02334455 is 36914261.
    EXPECT_EQ(get_id(), "36914261");
    EXPECT_EQ(decrypt_stored_value(read_config_file().enc_id, "00").text, "36914261");
  });
}

TEST(SetIdTest, StoresOnlyAChange) {
  in_fresh_process([] {
    set_id("777");
    EXPECT_EQ(get_id(), "777");
    const std::string text = config_test::read_file(config_file_path(""));
    set_id("777");
    EXPECT_EQ(config_test::read_file(config_file_path("")), text);
  });
}

TEST(KeyConfirmedTest, FalseEmptiesConfirmationsOnlyOnChange) {
  in_fresh_process([] {
    // Seeds the shared record directly, without a store, so the entry's fate depends on the setter
    // calls alone.
    shared_config().value.keys_confirmed = {{"k", true}};
    // The flag is already false in a new record, so this call changes nothing and the entry stays.
    // Going from true to false is what clears it.
    set_key_confirmed(false);
    EXPECT_EQ(shared_config().value.keys_confirmed.size(), 1u);
    set_key_confirmed(true);
    EXPECT_TRUE(get_key_confirmed());
    EXPECT_TRUE(read_config_file().key_confirmed);
    set_key_confirmed(false);
    EXPECT_TRUE(shared_config().value.keys_confirmed.empty());
    EXPECT_FALSE(read_config_file().key_confirmed);
  });
}

TEST(UnlockPinTest, StoredSealedAndSwitchedOffByTheBuiltInFlagOnly) {
  in_fresh_process([] {
    set_unlock_pin("2468");
    EXPECT_EQ(get_unlock_pin(), "2468");
    EXPECT_EQ(decrypt_stored_value(load_config2().unlock_pin, "00").text, "2468");
    // An ordinary option of this name has no effect; the flag is read from the built-in settings.
    store_option("disable-unlock-pin", "Y");
    EXPECT_EQ(get_unlock_pin(), "2468");
    builtin_settings().values["disable-unlock-pin"] = "Y";
    EXPECT_EQ(get_unlock_pin(), "");
    // While the flag is on the setter is ignored and the getter returns an empty string, yet the
    // PIN stored earlier stays in the record.
    set_unlock_pin("1357");
    EXPECT_EQ(shared_config2().value.unlock_pin, "2468");
    EXPECT_TRUE(is_unlock_pin_disabled());
  });
}

TEST(BuiltInFlagTest, OnlyExactlyYSwitchesOn) {
  in_fresh_process([] {
    for (const char* value : {"y", "Yes", "Y ", ""}) {
      builtin_settings().values["disable-change-permanent-password"] = value;
      EXPECT_FALSE(is_permanent_password_change_disabled()) << value;
    }
    builtin_settings().values["disable-change-permanent-password"] = "Y";
    EXPECT_TRUE(is_permanent_password_change_disabled());
  });
}

TEST(HideCmAllowedTest, NeedsAllThreeOptions) {
  struct Case {
    const char* approve;
    const char* verification;
    const char* hide;
    bool allowed;
  };
  // The first row meets all three conditions; each later row breaks exactly one, and the last
  // shows that a lowercase "y" does not count.
  const Case cases[] = {
      {"password", "use-permanent-password", "Y", true},
      {"click", "use-permanent-password", "Y", false},
      {"password", "use-temporary-password", "Y", false},
      {"password", "use-permanent-password", "y", false},
  };
  for (const Case& c : cases) {
    // A process for each case keeps one row's options from reaching the next.
    in_fresh_process([&] {
      set_options({{"approve-mode", c.approve},
                   {"verification-method", c.verification},
                   {"allow-hide-cm", c.hide}});
      EXPECT_EQ(hide_cm_allowed(), c.allowed) << c.approve << c.verification << c.hide;
    });
  }
}

TEST(RandomStringTest, DrawsCountCharactersOfTheAlphabet) {
  const std::string text = random_string(200, "ab");
  EXPECT_EQ(text.size(), 200u);
  EXPECT_EQ(text.find_first_not_of("ab"), std::string::npos);
  // The chance that 200 draws from two letters miss one of them is 2 to the power of -199, so this
  // does not fail by bad luck.
  EXPECT_NE(text.find('a'), std::string::npos);
  EXPECT_NE(text.find('b'), std::string::npos);
  // In UTF-8 these characters take two and three bytes. The loop walks the result by those
  // lengths, so a string drawn byte by byte would put broken pieces into the set.
  const std::string wide = random_string(50, "é€");
  std::set<std::string> seen;
  for (std::size_t pos = 0; pos < wide.size();) {
    const std::size_t length = wide.compare(pos, 2, "é") == 0 ? 2 : 3;
    seen.insert(wide.substr(pos, length));
    pos += length;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"é", "€"}));
  EXPECT_NE(random_string(32, "0123456789"), random_string(32, "0123456789"));
}

}  // namespace
}  // namespace tov_common::config
