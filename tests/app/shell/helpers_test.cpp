#include <QObject>

#include "common/common.h"
#include "common/formatting.h"
#include "common/timers.h"
#include "consts/consts.h"
#include "engine/engine.h"
#include "shell_fixture.h"

using namespace shell_test;
using kestrio::standin::Answer;

namespace {

class HelpersTest : public ShellTest {
 protected:
  engine::Engine& window() { return controller->engine(); }
  // The base class clears the core's record first; binding comes second, so calls made while
  // binding stay in the record. Tests that count calls to an operation used during binding
  // therefore compare with an earlier count.
  void SetUp() override {
    ShellTest::SetUp();
    controller = boundEngine();
  }
  std::unique_ptr<engine::ViewController> controller;
};

// A text that starts with "Failed to" and has a colon is translated in two halves, which gives two
// core calls. Any other text goes to the core whole.
TEST_F(HelpersTest, TranslationSplitsFailureTextsAndRenamesTheCore) {
  size_t before = argsOf("translate").size();
  common::translate(window(), "Failed to connect: timeout");
  auto asked = argsOf("translate");
  ASSERT_EQ(asked.size(), before + 2);
  EXPECT_EQ(asked[before][0], "Failed to connect");
  EXPECT_EQ(asked[before + 1][0], "timeout");
  // Each text meets just one of the two conditions, a prefix without a colon and a colon without
  // the prefix, so one call is expected.
  for (const char* whole : {"Failed to connect", "Error: timeout"}) {
    size_t n = argsOf("translate").size();
    common::translate(window(), whole);
    ASSERT_EQ(argsOf("translate").size(), n + 1);
    EXPECT_EQ(argsOf("translate").back()[0], whole);
  }
  // The rename touches each capitalised occurrence and leaves the lower-case one. In the split
  // case both halves get the scripted answer, are renamed, and are joined again with ": ".
  control::script("translate", Answer{"Kestrio and Kestrio, not kestrio"});
  EXPECT_EQ(common::translate(window(), "x"), "Norvane and Norvane, not kestrio");
  EXPECT_EQ(common::translate(window(), "Failed to a: b"), "Norvane and Norvane, not kestrio: Norvane and Norvane, not kestrio");
}

TEST_F(HelpersTest, SwitchOptionsReadAndWriteByKeyKind) {
  struct Case {
    const char* key;
    const char* text;
    bool on;
  };
  // An empty text means the key's default: on for enable-x and the keep-awake key, off for the
  // allow-, stop-service, direct-server and force-always-relay keys. An explicit Y or N overrides
  // it.
  for (const auto& c : std::vector<Case>{{"enable-x", "", true},
                                         {"enable-x", "Y", true},
                                         {"enable-x", "N", false},
                                         {"allow-x", "", false},
                                         {"allow-x", "Y", true},
                                         {"stop-service", "", false},
                                         {"stop-service", "Y", true},
                                         {"direct-server", "", false},
                                         {"force-always-relay", "", false},
                                         {"keep-awake-during-outgoing-sessions", "", true},
                                         {"keep-awake-during-outgoing-sessions", "N", false}}) {
    EXPECT_EQ(common::option2bool(window(), c.key, c.text), c.on) << c.key << "=" << c.text;
  }
  struct WriteCase {
    const char* key;
    bool value;
    const char* normal;
    const char* custom;
  };
  // A normal client writes the default as an empty text, so enable-x set to true gives "" but
  // false gives "N". A custom client writes "Y" or "N" in both cases. The two punch keys and
  // "other" are spelled out for either client.
  std::vector<WriteCase> writes = {{"enable-x", true, "", "Y"},        {"enable-x", false, "N", "N"},
                                   {"enable-udp-punch", true, "Y", "Y"}, {"enable-ipv6-punch", false, "N", "N"},
                                   {"allow-x", true, "Y", "Y"},          {"allow-x", false, "", "N"},
                                   {"stop-service", false, "", "N"},     {"other", true, "Y", "Y"},
                                   {"other", false, "N", "N"}};
  for (const auto& c : writes) {
    std::string text = common::bool2option(window(), c.key, c.value);
    EXPECT_EQ(text, c.normal) << c.key;
    // The written text must read back as the same value, so the writer and reader have to agree on
    // which value an empty text stands for.
    EXPECT_EQ(common::option2bool(window(), c.key, text), c.value) << c.key;
  }
  control::script("is_custom_client", Answer{true});
  auto custom = boundEngine();
  for (const auto& c : writes) {
    std::string text = common::bool2option(custom->engine(), c.key, c.value);
    EXPECT_EQ(text, c.custom) << c.key;
    EXPECT_EQ(common::option2bool(custom->engine(), c.key, text), c.value) << c.key;
  }
}

TEST_F(HelpersTest, BuildDefaultsDependOnTheCustomClient) {
  using Getter = std::string (*)(engine::Engine&);
  struct Case {
    Getter get;
    const char* custom;
  };
  std::vector<Case> cases = {{common::defaultOptionYes, "Y"},         {common::defaultOptionNo, "N"},
                             {common::defaultOptionLang, "default"},   {common::defaultOptionTheme, "system"},
                             {common::defaultOptionWhitelist, ","},    {common::defaultOptionApproveMode, "password-click"},
                             {common::defaultOptionAccessMode, "custom"}};
  // The ordinary client is checked before the script changes the answer; there, each default is an
  // empty text.
  for (const auto& c : cases) EXPECT_EQ(c.get(window()), "");
  control::script("is_custom_client", Answer{true});
  auto custom = boundEngine();
  for (const auto& c : cases) EXPECT_EQ(c.get(custom->engine()), c.custom);
  // The getters above have already made this engine learn its answer, so one more query must leave
  // the call count as it was.
  size_t asked = argsOf("is_custom_client").size();
  common::isCustomClient(custom->engine());
  EXPECT_EQ(argsOf("is_custom_client").size(), asked) << "asked once per window";
}

// An empty name is not kept: the first two lookups each ask the core. The third gets a real name
// and keeps it, so the fourth asks nothing and the total stays at 3.
TEST_F(HelpersTest, AppNameIsAskedUntilItIsKnown) {
  control::script("main_get_app_name_sync", Answer{""});
  EXPECT_EQ(common::appName(window()), "");
  EXPECT_EQ(common::appName(window()), "");
  EXPECT_EQ(argsOf("main_get_app_name_sync").size(), 2u);
  control::script("main_get_app_name_sync", Answer{"Norvane"});
  EXPECT_EQ(common::appName(window()), "Norvane");
  EXPECT_EQ(common::appName(window()), "Norvane");
  EXPECT_EQ(argsOf("main_get_app_name_sync").size(), 3u);
}

TEST_F(HelpersTest, VersionComparisonAsksTheCoreForBoth) {
  control::script("version_to_number", Answer{42});
  // The core gives 42 for both texts, so the result is 0 although the versions differ: the
  // comparison rests on the core's numbers, not on the strings.
  EXPECT_EQ(common::versionCmp(window(), "1.2.3", "1.2.4"), 0);
  auto asked = argsOf("version_to_number");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0][0], "1.2.3");
  EXPECT_EQ(asked[1][0], "1.2.4");
}

TEST(Formatting, SizesDurationsAndNames) {
  struct SizeCase {
    double size;
    const char* text;
  };
  // Units step by 1024, so 1023 is still in bytes, and GB is the largest: 5 * 1024 GB prints as
  // 5120.00 GB.
  for (const auto& c : std::vector<SizeCase>{{0, "0.00 B"},
                                             {1023, "1023.00 B"},
                                             {1024, "1.00 KB"},
                                             {1048576, "1.00 MB"},
                                             {1536 * 1024, "1.50 MB"},
                                             {1073741824, "1.00 GB"},
                                             {5.0 * 1073741824 * 1024, "5120.00 GB"}}) {
    EXPECT_EQ(common::readableFileSize(c.size), c.text);
  }
  // 90061 seconds is 25 * 3600 + 60 + 1. Hours do not wrap into days, and they grow past two
  // digits when needed.
  EXPECT_EQ(common::formatDurationToTime(std::chrono::seconds(90061)), "25:01:01");
  EXPECT_EQ(common::formatDurationToTime(std::chrono::seconds(59)), "00:00:59");
  EXPECT_EQ(common::formatDurationToTime(std::chrono::seconds(360000)), "100:00:00");
  EXPECT_EQ(common::toCapitalized("remote"), "Remote");
  EXPECT_EQ(common::toCapitalized(""), "");
  // The first letter takes two bytes in UTF-8, so capitalising has to work on characters rather
  // than on single bytes.
  EXPECT_EQ(common::toCapitalized("\xc3\xa9t\xc3\xa9"), "\xc3\x89t\xc3\xa9");
  EXPECT_EQ(common::toShortString("ThemeMode.dark"), "dark");
  EXPECT_EQ(common::toShortString("plain"), "plain");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xa0
  // escape.
  EXPECT_EQ(consts::nonBreaking("a b"), "a\xc2\xa0" "b");
}

TEST(Formatting, ColoursFromTexts) {
  // 0x017862 is 96354, the result of h = 31 * h + c over the codes 97, 98 and 99. The optional
  // second argument becomes the top byte, 127 being 0x7F, and an empty text leaves the colour part
  // at 0.
  EXPECT_EQ(common::str2color("abc"), 0xFF017862u);
  EXPECT_EQ(common::str2color("abc", 127), 0x7F017862u);
  EXPECT_EQ(common::str2color(""), 0xFF000000u);
  constexpr uint32_t red = 0xFFF44336, green = 0xFF4CAF50, lime = 0xFFCDDC39;
  EXPECT_EQ(common::str2color2("Red", {red}), red) << "a palette name wins even when used";
  // Names match in any letter case. Yellow is found by name although it is not among the twelve
  // colours listed below.
  EXPECT_EQ(common::str2color2("YELLOW"), 0xFFFFEB3Bu);
  // 451 modulo 12 is 7, and lime stands at index 7, counting from 0, in the list of twelve below.
  EXPECT_EQ(common::str2color2("work"), lime) << "code units add up to 451, index 7";
  EXPECT_EQ(common::str2color2("work", {lime}), red) << "the first free palette colour";
  EXPECT_EQ(common::str2color2("work", {lime, red}), green);
  std::vector<uint32_t> all = {0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFFF9800, 0xFF9C27B0, 0xFF9E9E9E,
                               0xFF00BCD4, 0xFFCDDC39, 0xFF009688, 0xFFF48FB1, 0xFF3F51B5, 0xFF795548};
  // With no colour left free, the choice falls back to the one the sum picked, even though it is
  // used.
  EXPECT_EQ(common::str2color2("work", all), lime);
  EXPECT_EQ(common::str2color2("pink"), 0xFFF48FB1u);
}

TEST(Formatting, PointInRectIncludesItsEdges) {
  QRectF rect(QPointF(0, 0), QPointF(10, 5));
  EXPECT_TRUE(common::isPointInRect({0, 0}, rect));
  EXPECT_TRUE(common::isPointInRect({10, 5}, rect));
  EXPECT_FALSE(common::isPointInRect({10.01, 5}, rect));
  // A comparison with NaN is false, so such a point counts as outside.
  EXPECT_FALSE(common::isPointInRect({std::nan(""), 1}, rect));
}

// The count rises as soon as the task is called, since a QCoro task runs straight away up to its
// first suspension.
QCoro::Task<> countRun(int* runs) {
  ++*runs;
  co_return;
}

TEST(Timers, PeriodicImmediateRunsAtOnceEvenWhenCancelled) {
  test_support::ensureQtApp();
  QObject context;
  int runs = 0;
  auto timer = common::periodic_immediate(&context, std::chrono::milliseconds(20), [&] { return countRun(&runs); });
  timer->cancel();
  // 80 ms is four periods of 20 ms, enough for a timer that was still live to run again. The count
  // must stay at the one immediate run.
  test_support::pumpFor(std::chrono::milliseconds(80));
  EXPECT_EQ(runs, 1);
  auto repeating = common::periodic_immediate(&context, std::chrono::milliseconds(20), [&] { return countRun(&runs); });
  // Four runs are the immediate one and at least three periodic ones.
  ASSERT_TRUE(test_support::pumpUntil([&] { return runs >= 4; }));
}

}  // namespace
