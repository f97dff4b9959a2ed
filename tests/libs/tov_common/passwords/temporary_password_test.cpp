/*
 * Checks that a generated one-time password takes its length and alphabet from two override
 * options, and that the shared password stays the same until it is updated. Both tests write their
 * options into the override map, which the fixture empties after each test. The first test draws
 * fresh passwords directly, the second goes through the process-wide one.
 */
#include "password_security/temporary_password.h"

#include <string>

#include <gtest/gtest.h>

#include "password_security/password_alphabets.h"
#include "store_fixture.h"

namespace tov_common::password_security {
namespace {

using config::testing_support::StoreTest;

struct Case {
  const char* length_option;  // null: unset
  const char* numeric_option;
  std::size_t length;
  std::string_view alphabet;
};

// Only exact texts count: "08" and "7" give the fallback length 6, and "y" or "Yes" leave kAlpha32
// in place where "Y" selects digits.
TEST_F(StoreTest, TemporaryPasswordLengthAndAlphabetFollowTheOptions) {
  const Case cases[] = {
      {"10", "Y", 10, kDigits}, {"8", nullptr, 8, kAlpha32}, {"7", nullptr, 6, kAlpha32},
      {"08", "Y", 6, kDigits},  {"", "y", 6, kAlpha32},      {nullptr, "N", 6, kAlpha32},
      {"6", "Yes", 6, kAlpha32},
  };
  for (const auto& c : cases) {
    // Both options are erased so that a null field means unset and not the value left by the row
    // before.
    erase_entry(config::override_settings(), "temporary-password-length");
    erase_entry(config::override_settings(), "allow-numeric-one-time-password");
    if (c.length_option) {
      set_entry(config::override_settings(), "temporary-password-length", c.length_option);
    }
    if (c.numeric_option) {
      set_entry(config::override_settings(), "allow-numeric-one-time-password", c.numeric_option);
    }
    for (int draw = 0; draw < 20; ++draw) {
      const std::string password = generate_temporary_password();
      EXPECT_EQ(password.size(), c.length) << c.length_option;
      EXPECT_EQ(password.find_first_not_of(c.alphabet), std::string::npos) << password;
    }
  }
}

TEST_F(StoreTest, TemporaryPasswordChangesOnlyOnUpdate) {
  set_entry(config::override_settings(), "temporary-password-length", "10");
  const std::string first = temporary_password();
  EXPECT_EQ(temporary_password(), first);
  update_temporary_password();
  const std::string second = temporary_password();
  EXPECT_NE(second, first);
  EXPECT_EQ(second.size(), 10u);
  EXPECT_EQ(temporary_password(), second);
}

}  // namespace
}  // namespace tov_common::password_security
