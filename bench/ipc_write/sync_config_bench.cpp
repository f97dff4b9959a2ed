// Writing a typical SyncConfig message beside nlohmann's dump() of the same JSON value.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "ratio_reporter.h"
#include "ipc/write_data.h"

namespace {

using libkestrio::ipc::Data;
using tov_common::config::Config;
using tov_common::config::Config2;
using tov_common::config::Socks5Server;

// Fills both records with fixed data, so each call gives an equal message. BM_NlohmannDump relies
// on this when it compares texts made from separate calls.
Data typical_sync_config() {
  Config config;
  config.id = "123456789";
  config.enc_id = "00dGhpcyBpcyBhIHNlYWxlZCBpZGVudGlmaWVyIHRleHQ=";
  config.password = "01s9GmyKQhILUdr9B2w2JmSOFjL5YkoSL3DOo6TRIssgR2ELD2";
  config.salt = "a1b2c3";
  // The largest value is 63 * 3 = 189, so nothing wraps in the byte.
  for (int i = 0; i < 64; ++i) config.key_pair.first.push_back(static_cast<std::uint8_t>(i * 3));
  // Runs down from 255 to 224, so each of these numbers takes three digits in the text.
  for (int i = 0; i < 32; ++i) config.key_pair.second.push_back(static_cast<std::uint8_t>(255 - i));
  config.key_confirmed = true;
  config.keys_confirmed = {{"rs.example.com", true}, {"192.0.2.10", false}};
  Config2 config2;
  config2.rendezvous_server = "rs.example.com:21116";
  config2.nat_type = 1;
  config2.serial = 3;
  config2.unlock_pin = "";
  config2.trusted_devices = "00c2VhbGVkIHRydXN0ZWQgZGV2aWNlcw==";
  config2.socks = Socks5Server{"socks5://127.0.0.1:1080", "user", "secret"};
  config2.options = {{"allow-websocket", "N"}, {"enable-audio", "Y"}, {"enable-file-transfer", "Y"},
                     {"approve-mode", "password"}, {"verification-method", "use-permanent-password"},
                     {"custom-rendezvous-server", "rs.example.com"}, {"relay-server", "relay.example.com"},
                     {"api-server", "https://api.example.com"}, {"key", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw="},
                     {"direct-server", "Y"}};
  return libkestrio::ipc::data::SyncConfig{std::pair{config, config2}};
}

// Builds the value whose dump must equal the writer's text byte for byte. ordered_json keeps the
// keys in the order given here, where plain nlohmann::json would sort them; a field added to the
// message or moved in the writer has to be followed here.
nlohmann::ordered_json equivalent_json(const Data& message) {
  // The names refer into the message without copying it. The message must be a SyncConfig with its
  // value set: std::get throws for another alternative, and the dereference does not check for an
  // empty value. The same holds for socks below.
  const auto& [config, config2] = *std::get<libkestrio::ipc::data::SyncConfig>(message).value;
  nlohmann::ordered_json first = {{"id", config.id},
                                  {"enc_id", config.enc_id},
                                  {"password", config.password},
                                  {"salt", config.salt},
                                  {"key_pair", {config.key_pair.first, config.key_pair.second}},
                                  {"key_confirmed", config.key_confirmed},
                                  {"keys_confirmed", config.keys_confirmed}};
  nlohmann::ordered_json second = {{"rendezvous_server", config2.rendezvous_server},
                                   {"nat_type", config2.nat_type},
                                   {"serial", config2.serial},
                                   {"unlock_pin", config2.unlock_pin},
                                   {"trusted_devices", config2.trusted_devices},
                                   {"socks",
                                    {{"proxy", config2.socks->proxy},
                                     {"username", config2.socks->username},
                                     {"password", config2.socks->password}}},
                                   {"options", config2.options}};
  // nlohmann takes a braced list as an object only when each element is a pair starting with a
  // string. The outer list is therefore an object, while the two records, being objects
  // themselves, form an array.
  return {{"t", "SyncConfig"}, {"c", {first, second}}};
}

void BM_WriteSyncConfig(benchmark::State& state) {
  // Built before the loop, so only the writing is timed, including the allocation of the result
  // string.
  const Data message = typical_sync_config();
  for (auto _ : state) {
    std::string text = libkestrio::ipc::write_data(message);
    // Handing over the buffer's address stops the compiler from dropping a text that nobody reads.
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WriteSyncConfig);

void BM_NlohmannDump(benchmark::State& state) {
  // Checked before the timing, because a ratio of times for two different texts would say nothing.
  if (equivalent_json(typical_sync_config()).dump() != libkestrio::ipc::write_data(typical_sync_config())) {
    state.SkipWithError("the two texts differ");
  }
  // The value tree is ready before the loop, so the time covers dump() alone and not the
  // conversion from the records.
  const nlohmann::ordered_json value = equivalent_json(typical_sync_config());
  for (auto _ : state) {
    std::string text = value.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NlohmannDump);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The writer is the numerator, so a result below 1 means it is faster than dump().
  reporter.print_ratio("BM_WriteSyncConfig / BM_NlohmannDump", "BM_WriteSyncConfig", "BM_NlohmannDump");
  benchmark::Shutdown();
  return 0;
}
