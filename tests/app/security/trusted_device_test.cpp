/*
 * Checks how trusted devices are aged, read from JSON and written back as hardware IDs. These are
 * plain functions of their arguments, with the current time passed in, so no window or core is
 * needed.
 */
#include <gtest/gtest.h>

#include "common/widgets/dialog/trusted_device.h"

namespace {

constexpr int64_t kDay = 86400000;
constexpr int64_t kHour = 3600000;
// A fixed time in milliseconds, like the two units above, keeps the results independent of the
// real clock.
constexpr int64_t kNow = 1'800'000'000'000;

TEST(TrustedDeviceTest, DaysRemainingOfTheNinetyDayTrust) {
  struct Case {
    int64_t age;
    std::string days;
  };
  // The time left is rounded to whole days: after 89 days and 18 hours a quarter of a day remains,
  // giving "0". Expired trust stops at "0", but a future time stamp is not capped at 90.
  const std::vector<Case> cases = {
      {0, "90"},
      {30 * kDay, "60"},
      {89 * kDay + 18 * kHour, "0"},
      {89 * kDay + 12 * kHour, "1"},  // half a day goes up
      {90 * kDay, "0"},
      {91 * kDay, "0"},               // run out
      {-kDay, "91"},                  // a clock set back
  };
  for (const auto& c : cases) {
    common::TrustedDevice device;
    device.time = kNow - c.age;
    EXPECT_EQ(device.daysRemaining(kNow), c.days) << c.age;
  }
}

TEST(TrustedDeviceTest, ListIsNewestFirstAndStopsAtAFault) {
  // The older entry comes first in the text, so the expected order shows that the list is sorted
  // by time.
  const std::string good =
      R"([{"hwid":[1,2],"time":10,"id":"a","name":"n","platform":"Linux"},)"
      R"({"hwid":[3],"time":30,"id":"b","name":"m","platform":"Mac OS"}])";
  auto devices = common::TrustedDevice::parseList(good);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].id, "b");
  EXPECT_EQ(devices[1].hwid, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(devices[1].platform, "Linux");

  struct Case {
    std::string text;
    size_t kept;
  };
  // Entries before the first faulty one are kept. 256 is a fault because a hwid element must fit
  // in a byte.
  const std::vector<Case> faults = {
      {"", 0},
      {"not json", 0},
      {R"({"hwid":[1]})", 0},
      {R"([{"hwid":[1],"time":1,"id":"a","name":"n","platform":"p"}, 7])", 1},
      {R"([{"hwid":[1],"time":1,"id":"a","name":"n","platform":"p"}, {"hwid":[1],"time":"x","id":"a","name":"n","platform":"p"}])", 1},
      {R"([{"hwid":[256],"time":1,"id":"a","name":"n","platform":"p"}])", 0},
      {R"([{"hwid":"ab","time":1,"id":"a","name":"n","platform":"p"}])", 0},
      {R"([{"hwid":[1],"time":1,"id":"a","name":"n"}])", 0},
  };
  for (const auto& c : faults) EXPECT_EQ(common::TrustedDevice::parseList(c.text).size(), c.kept) << c.text;
}

TEST(TrustedDeviceTest, HwidsJsonKeepsTheOrder) {
  EXPECT_EQ(common::hwidsJson({{3, 255}, {0}}), "[[3,255],[0]]");
  EXPECT_EQ(common::hwidsJson({}), "[]");
}

}  // namespace
