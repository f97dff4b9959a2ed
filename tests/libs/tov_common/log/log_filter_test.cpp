/*
 * Checks how a filter text is parsed and which log records the resulting filter lets through,
 * judged by target, level and message. A parameterized suite feeds tables of records to each
 * filter, while separate tests cover malformed texts, the environment variable with its fallback
 * to the default, and the most verbose level a filter can pass.
 */
#include "log/log_filter.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/setup_logging.h"

namespace tov_common::log {
namespace {

using spdlog::level::level_enum;

// One log record as the filter sees it, with the verdict expected in passes.
struct Record {
  std::string target;
  level_enum level;
  std::string message;
  bool passes;
};

struct FilterCase {
  std::string name;
  std::string text;
  std::vector<Record> records;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class LogFilterSelection : public testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterSelection, PassesExactlyTheExpectedRecords) {
  const auto filter = parse_log_filter(GetParam().text);
  // Must be an ASSERT, since the loop below dereferences the result.
  ASSERT_TRUE(filter) << GetParam().text;
  for (const auto& record : GetParam().records) {
    EXPECT_EQ(filter->allows(record.target, record.level, record.message), record.passes)
        << record.target << " " << spdlog::level::to_string_view(record.level).data() << " "
        << record.message;
  }
}

// A module also covers the targets below it, as "ipc" does for "ipc::server", and the longest
// matching module decides. With "tov_common=error,tov_common::config=trace", config passes trace,
// but password_security falls under the shorter entry and loses a warning. A module with no level
// passes everything, and a target that no entry covers is silent. Text after a slash is a further
// condition: "warn/socket" drops a warning without "socket" and also an info record with it. The
// case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Grammar, LogFilterSelection,
    testing::Values(
        FilterCase{"Default",
                   kDefaultLogFilter,
                   {{"tov_common::config", level_enum::debug, "m", true},
                    {"tov_common::config", level_enum::trace, "m", false},
                    {"boost::beast::http", level_enum::info, "m", false},
                    {"boost::beast::http", level_enum::warn, "m", true},
                    {"openssl", level_enum::info, "m", false},
                    {"webrtc_sctp::association", level_enum::info, "m", false},
                    {"webrtc::peer", level_enum::err, "m", true}}},
        FilterCase{"LevelOnly",
                   "info",
                   {{"tov_common", level_enum::info, "m", true},
                    {"tov_common", level_enum::debug, "m", false},
                    {"other", level_enum::err, "m", true}}},
        FilterCase{"ModuleRaisedAboveLevel",
                   "info,tov_common=trace",
                   {{"tov_common::config", level_enum::trace, "m", true},
                    {"ipc", level_enum::debug, "m", false},
                    {"ipc", level_enum::info, "m", true}}},
        FilterCase{"BlanksAroundPiecesAndEquals",
                   "  warn ,  tov_common =  DEBUG ,",
                   {{"tov_common", level_enum::debug, "m", true},
                    {"ipc", level_enum::info, "m", false}}},
        FilterCase{"ModuleAloneMeansEverything",
                   "ipc,tov_common=",
                   {{"ipc::server", level_enum::trace, "m", true},
                    {"tov_common", level_enum::trace, "m", true},
                    {"other", level_enum::err, "m", false}}},
        FilterCase{"LongestModuleDecides",
                   "tov_common=error,tov_common::config=trace",
                   {{"tov_common::config", level_enum::trace, "m", true},
                    {"tov_common::password_security", level_enum::warn, "m", false}}},
        FilterCase{"OffSilencesAModule",
                   "trace,ipc=off",
                   {{"ipc", level_enum::err, "m", false}, {"x", level_enum::trace, "m", true}}},
        FilterCase{"TextFilter",
                   "warn/socket",
                   {{"ipc", level_enum::warn, "bad socket here", true},
                    {"ipc", level_enum::warn, "bad pipe", false},
                    {"ipc", level_enum::info, "socket", false}}}),
    [](const auto& info) { return info.param.name; });

TEST(LogFilterParse, RejectsMalformedTexts) {
  // In order: a second slash, an unknown level, a blank inside a module name, a second equals
  // sign, and a text pattern with an unclosed group.
  for (const char* text : {"info/a/b", "tov_common=loud", "tov common=info", "a=b=c", "info/("}) {
    EXPECT_FALSE(parse_log_filter(text)) << text;
  }
}

TEST(LogFilterEnvironment, UsesAValidVariableAndFallsBackOtherwise) {
  setenv(kLogFilterVariable, "error", 1);
  // The default filter would pass this warning, so its rejection shows that the variable was used.
  EXPECT_FALSE(log_filter_from_environment().allows("tov_common", level_enum::warn, "m"));

  // The last text is a lone byte that is not valid UTF-8. The two checks below together identify
  // the default filter: own debug records pass, library info records do not.
  for (const char* bad : {"info/a/b", "x=nonsense", "\xff"}) {
    setenv(kLogFilterVariable, bad, 1);
    const auto filter = log_filter_from_environment();
    EXPECT_TRUE(filter.allows("tov_common", level_enum::debug, "m")) << bad;
    EXPECT_FALSE(filter.allows("boost::beast", level_enum::info, "m")) << bad;
  }
  // The variable outlives the test otherwise, and the check below needs it unset to reach the
  // default.
  unsetenv(kLogFilterVariable);
  EXPECT_TRUE(log_filter_from_environment().allows("tov_common", level_enum::debug, "m"));
}

TEST(LogFilterLevel, MostVerboseLevelCoversEveryModule) {
  // The answer spans all entries, so one module at trace outweighs the general info level.
  EXPECT_EQ(parse_log_filter("info,tov_common=trace")->most_verbose_level(), level_enum::trace);
  EXPECT_EQ(parse_log_filter(kDefaultLogFilter)->most_verbose_level(), level_enum::debug);
  EXPECT_EQ(parse_log_filter("")->most_verbose_level(), level_enum::off);
}

}  // namespace
}  // namespace tov_common::log
