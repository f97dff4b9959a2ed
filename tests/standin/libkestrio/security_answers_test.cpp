// The stand-in core's guards of this device, answered from the configuration store's files.
#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "base32_decode.h"
#include "bridge_test_support.h"
#include "qt_test_support.h"
#include "libkestrio/totp.h"

namespace bridge_test {
namespace {

using nlohmann::json;

using test_support::base32Decode;
using test_support::configurationText;

// Drives the core's calls for the password, PIN, trusted devices, second factor, bot token and ID
// through a Window's impl. The tests of secrets share a pattern: a value is stored through a call,
// a getter or flag confirms it, and configurationText() must not contain it as plain text. The
// fixture resets the core before and after each test, so none sees a secret left by another. The
// code arithmetic is tested without the fixture, as it takes the secret and the time as arguments.
class SecurityAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override { control::reset(); }
  void TearDown() override { control::reset(); }
};

TEST(TotpTest, KnownAnswersOfTheStandard) {
  const std::string ascii = "12345678901234567890";
  const std::vector<uint8_t> secret(ascii.begin(), ascii.end());
  EXPECT_EQ(kestrio::standin::totpCode(secret, 59), "287082");
  // The leading zero has to survive, so a code is a text of six digits and not a number.
  EXPECT_EQ(kestrio::standin::totpCode(secret, 1111111109), "081804");
  // This time does not fit in 32 bits, so it fails if the seconds are cut short on the way.
  EXPECT_EQ(kestrio::standin::totpCode(secret, 20000000000), "353130");
  // A step lasts 30 seconds: 59 / 30 is step 1 and 89 / 30 is step 2, one later and accepted. In
  // the next check 119 / 30 is step 3, two later and refused.
  EXPECT_TRUE(kestrio::standin::totpMatches(secret, "287082", 59 + 30)) << "one step of slack";
  EXPECT_FALSE(kestrio::standin::totpMatches(secret, "287082", 59 + 60));
  // Five bytes are 40 bits, which fill eight characters of five bits exactly, so no padding comes
  // into it.
  EXPECT_EQ(kestrio::standin::base32Encode({'f', 'o', 'o', 'b', 'a'}), "MZXW6YTB");
}

TEST_F(SecurityAnswersTest, PermanentPasswordIsStoredHashedAndRemoved) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_EQ(await(impl.mainGetCommon("permanent-password-set")), "false");
  EXPECT_TRUE(await(impl.mainSetPermanentPasswordWithResult("Abcdefg1")));
  EXPECT_EQ(await(impl.mainGetCommon("permanent-password-set")), "true");
  EXPECT_EQ(await(impl.mainGetCommon("local-permanent-password-set")), "true");
  EXPECT_FALSE(configurationText().contains("Abcdefg1"));
  // An empty password removes the stored one, and the call still reports success.
  EXPECT_TRUE(await(impl.mainSetPermanentPasswordWithResult("")));
  EXPECT_EQ(await(impl.mainGetCommon("local-permanent-password-set")), "false");
  EXPECT_GT(impl.mainMaxEncryptLen(), 0u);
}

TEST_F(SecurityAnswersTest, UnlockPinIsKeptSealed) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_EQ(impl.mainSetUnlockPin("493817"), "");
  // The getter gives the PIN back in full, so its sealing must be reversible, while the files must
  // not show the digits.
  EXPECT_EQ(impl.mainGetUnlockPin(), "493817");
  EXPECT_FALSE(configurationText().contains("493817"));
  EXPECT_EQ(impl.mainSetUnlockPin(""), "");
  EXPECT_EQ(impl.mainGetUnlockPin(), "");
}

TEST_F(SecurityAnswersTest, TrustedDevicesAreRemovedByHwidOrCleared) {
  Window window;
  auto& impl = *window.impl;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  json seeded = json::array();
  for (int i = 1; i <= 3; ++i) {
    // Device 2, for example, gets hwid [2,2], ID "2" and a time two seconds ago in milliseconds.
    // Braces that start with a number become a JSON array; a list of pairs that each start with a
    // text becomes an object.
    seeded.push_back({{"hwid", {i, i}}, {"time", now - i * 1000}, {"id", std::to_string(i)}, {"name", "u"},
                      {"platform", "Linux"}});
  }
  control::storeTrustedDevices(seeded.dump());
  EXPECT_EQ(json::parse(await(impl.mainGetTrustedDevices())).size(), 3u);
  // The argument is a JSON array of hwids, here in another order than they were stored; only
  // device 2 is left.
  await(impl.mainRemoveTrustedDevices("[[3,3],[1,1]]"));
  const json kept = json::parse(await(impl.mainGetTrustedDevices()));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["id"], "2");
  await(impl.mainClearTrustedDevices());
  const std::string cleared = await(impl.mainGetTrustedDevices());
  // Both an empty text and an empty JSON array count as cleared. The text is checked first because
  // parsing an empty one throws.
  EXPECT_TRUE(cleared.empty() || json::parse(cleared).empty()) << cleared;
}

TEST_F(SecurityAnswersTest, SecondFactorChecksARealCodeAndStoresTheSecretSealed) {
  Window window;
  auto& impl = *window.impl;
  EXPECT_FALSE(impl.mainHasValid2FaSync());
  const std::string provisioning = await(impl.mainGenerate2Fa());
  const QUrl url(QString::fromStdString(provisioning));
  ASSERT_EQ(url.scheme(), "otpauth");
  const std::string secretText = QUrlQuery(url).queryItemValue("secret").toStdString();
  const std::vector<uint8_t> secret = base32Decode(secretText);
  ASSERT_EQ(secret.size(), 20u);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string code = kestrio::standin::totpCode(secret, now);
  // The wrong code must differ from the real one even when that happens to be 000000.
  const std::string wrong = code == "000000" ? "000001" : "000000";
  EXPECT_FALSE(await(impl.mainVerify2Fa(wrong)));
  // Neither generating a secret nor failing a check turns the second factor on; only the accepted
  // code below does.
  EXPECT_FALSE(impl.mainHasValid2FaSync());
  EXPECT_TRUE(await(impl.mainVerify2Fa(code)));
  EXPECT_TRUE(impl.mainHasValid2FaSync());
  EXPECT_FALSE(configurationText().contains(secretText.c_str()));
  await(impl.mainSetOption("2fa", ""));
  EXPECT_FALSE(impl.mainHasValid2FaSync());
}

TEST_F(SecurityAnswersTest, BotTokenNeedsAColon) {
  Window window;
  auto& impl = *window.impl;
  // The answer is an error text, so a non-empty one means refused and an empty one accepted.
  EXPECT_FALSE(await(impl.mainVerifyBot("nocolon")).empty());
  EXPECT_FALSE(impl.mainHasValidBotSync());
  EXPECT_EQ(await(impl.mainVerifyBot("123:abc")), "");
  EXPECT_TRUE(impl.mainHasValidBotSync());
  EXPECT_FALSE(configurationText().contains("123:abc"));
}

TEST_F(SecurityAnswersTest, ChangeOfIdWorksThenTakesTheId) {
  Window window;
  auto& impl = *window.impl;
  await(impl.mainChangeId("newid77"));
  // A single space means the change is under way and an empty text that it is over. The first read
  // uses up the space, so the order of these reads matters.
  EXPECT_EQ(await(impl.mainGetAsyncStatus()), " ");
  EXPECT_EQ(await(impl.mainGetAsyncStatus()), "");
  EXPECT_EQ(await(impl.mainGetMyId()), "newid77");
}

}  // namespace
}  // namespace bridge_test
