// The TOML record readers (Config, Config2, local settings): reading never crashes, and each
// record read is read back the same from the text its writer makes of it.
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "config/config.h"
#include "config/config2.h"
#include "config/local_settings.h"
#include "fuzz_target.h"

namespace norvane_fuzz {

namespace config = tov_common::config;

namespace {

std::optional<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

// Reads the record, writes it and reads the text back; `comparable` drops what is never written.
template <typename Record, typename Read, typename Write, typename Comparable>
void check_round_trip(const toml::table& table, Read read, Write write, Comparable comparable,
                      const char* property) {
  const std::optional<Record> record = read(table);
  if (!record) return;
  const auto written = parse(write(*record));
  require(written.has_value(), "a written record is TOML");
  const std::optional<Record> again = read(*written);
  require(again.has_value() && comparable(*again) == comparable(*record), property);
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const auto table = parse(as_text(input));
  if (!table) return Verdict::Refused;
  check_round_trip<config::Config>(
      *table, config::config_from_toml, config::config_to_toml,
      [](config::Config record) {
        record.id.clear();
        return record;
      },
      "Config reads back the same");
  const auto same = [](const auto& record) { return record; };
  check_round_trip<config::Config2>(*table, config::config2_from_toml, config::config2_to_toml,
                                    same, "Config2 reads back the same");
  check_round_trip<config::LocalSettings>(*table, config::local_settings_from_toml,
                                          config::local_settings_to_toml, same,
                                          "local settings read back the same");
  return Verdict::Read;
}

}  // namespace norvane_fuzz
