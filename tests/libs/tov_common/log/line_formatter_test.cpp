/*
 * Pins the exact text that LineFormatter writes for a log record, down to the microseconds, the
 * zone offset and the closing newline. Each test first picks a time zone with use_zone, then
 * builds a log_msg at the same fixed instant and compares what format_line returns with a full
 * expected line. The zone is process-wide state, so the fixture saves TZ before each test and puts
 * it back afterwards.
 */
#include "log/line_formatter.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tov_common::log {
namespace {

using namespace std::chrono;

// 2026-03-04 05:06:07.000089 UTC.
const system_clock::time_point kFixedTime =
    sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7} + microseconds{89};

// Uses a new formatter for each call, so nothing kept from an earlier zone can reach the result.
// The buffer is not null-terminated, hence the copy by size.
std::string format_line(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t buffer;
  LineFormatter().format(msg, buffer);
  return std::string(buffer.data(), buffer.size());
}

class LineFormatterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because a later setenv may invalidate the pointer from getenv. An unset
    // TZ stays nullopt, which TearDown tells apart from an empty one.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    // The C library may keep the old zone until tzset reads TZ again.
    tzset();
  }

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(LineFormatterTest, WritesTheExactLineInLocalTime) {
  // POSIX offsets are what must be added to local time to get UTC, so the minus sign gives +02:00
  // and 05:06 UTC becomes 07:06. The braces in the message must come out untouched, as the payload
  // is not a format string here.
  use_zone("CET-2");  // two hours east of UTC
  const spdlog::details::log_msg msg(kFixedTime, spdlog::source_loc{"src/config/a.cpp", 42, "f"},
                                     "tov_common::config", spdlog::level::info, "Hello {} world");
  EXPECT_EQ(format_line(msg),
            "[2026-03-04 07:06:07.000089 +02:00] INFO [src/config/a.cpp:42] Hello {} world\n");
}

TEST_F(LineFormatterTest, NegativeOffsetWithMinutesAndUnknownLocation) {
  // 05:06 UTC less 5:30 is 23:36 on the day before, so the date has to move along with the time.
  use_zone("XST+5:30");
  const spdlog::details::log_msg msg(kFixedTime, spdlog::source_loc{}, "t", spdlog::level::warn,
                                     "m");
  EXPECT_EQ(format_line(msg), "[2026-03-03 23:36:07.000089 -05:30] WARN [<unnamed>:0] m\n");
}

TEST_F(LineFormatterTest, NamesASourceFileByItsPathInTheSourceTree) {
  use_zone("UTC0");
  // The path in __FILE__ depends on how the build names its sources, yet the line must show it
  // from the top of the source tree. A path outside the tree and one that is already relative stay
  // as they are.
  const struct {
    const char* file;
    const char* shown;
  } cases[] = {
      {__FILE__, "tests/libs/tov_common/log/line_formatter_test.cpp"},
      {"/usr/include/spdlog/logger.h", "/usr/include/spdlog/logger.h"},
      {"src/ipc/bind_server.cpp", "src/ipc/bind_server.cpp"},
  };
  for (const auto& [file, shown] : cases) {
    const spdlog::details::log_msg msg(kFixedTime, spdlog::source_loc{file, 7, "f"}, "t",
                                       spdlog::level::info, "m");
    EXPECT_EQ(format_line(msg),
              std::string("[2026-03-04 05:06:07.000089 +00:00] INFO [") + shown + ":7] m\n");
  }
}

TEST_F(LineFormatterTest, NamesEveryLevel) {
  use_zone("UTC0");
  // The expected names differ from spdlog's own, which are lower case and spell out "warning".
  const std::pair<spdlog::level::level_enum, const char*> levels[] = {
      {spdlog::level::err, "ERROR"}, {spdlog::level::warn, "WARN"},
      {spdlog::level::info, "INFO"}, {spdlog::level::debug, "DEBUG"},
      {spdlog::level::trace, "TRACE"}};
  for (const auto& [level, name] : levels) {
    const spdlog::details::log_msg msg(kFixedTime, spdlog::source_loc{"f", 1, "g"}, "t", level, "m");
    EXPECT_EQ(format_line(msg),
              std::string("[2026-03-04 05:06:07.000089 +00:00] ") + name + " [f:1] m\n");
  }
}

}  // namespace
}  // namespace tov_common::log
