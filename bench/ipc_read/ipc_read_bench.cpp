// Reading two realistic messages with the IPC reader, beside nlohmann::json::parse and simdjson's
// DOM parser on the same texts; prints how many times slower each DOM parse is than our read.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "ipc/read_data.h"

namespace {

// SyncConfig with both records filled, as the service exchanges them.
std::string sync_config_message() {
  std::string options;
  for (int i = 0; i < 40; ++i) {
    // The comma goes before every entry but the first, so the list has no trailing one. The braces
    // around it come from the final text.
    options += (i ? "," : "") + std::string("\"option-") + std::to_string(i) + "\":\"value " +
               std::to_string(i) + "\"";
  }
  std::string secret;
  // The remainder keeps each number within a byte and mixes their lengths: 0, 37, 74, 111, 148,
  // 185, 222, then 259 - 256 = 3.
  for (int i = 0; i < 64; ++i) secret += (i ? "," : "") + std::to_string((i * 37) % 256);
  std::string public_key;
  for (int i = 0; i < 32; ++i) public_key += (i ? "," : "") + std::to_string((i * 91) % 256);
  // The key pair is an array of two number arrays, and "c" an array of the two records. The last
  // piece closes the options, the second record, the array and the message, in that order.
  return R"({"t":"SyncConfig","c":[{"id":"123456789","enc_id":"00c2VhbGVkIGlk","password":"01c2VhbGVk",)"
         R"("salt":"s4lt00","key_pair":[[)" +
         secret + "],[" + public_key +
         R"(]],"key_confirmed":true,"keys_confirmed":{"rs-a.example.com":true,"rs-b.example.com":false}},)"
         R"({"rendezvous_server":"rs-a.example.com:21116","nat_type":1,"serial":3,"unlock_pin":"00cGlu",)"
         R"("trusted_devices":"00W3siaHdpZCI6IkFBQSJ9XQ==","socks":{"proxy":"127.0.0.1:1080",)"
         R"("username":"proxy-user","password":"00cHJveHk="},"options":{)" +
         options + "}}]}";
}

// An FS write job announcing a directory of 200 files.
std::string directory_listing_message() {
  std::string files;
  for (int i = 0; i < 200; ++i) {
    // Sizes run from 1024 for the first file to 204800 for the last.
    files += (i ? "," : "") + std::string("[\"Documents/Project/file-") + std::to_string(i) +
             ".txt\"," + std::to_string(1024 * (i + 1)) + "]";
  }
  // total_size is the sum of the sizes above: 1024 * (1 + 2 + ... + 200) = 1024 * 20100 =
  // 20582400. It is written by hand, so a change to the count or the sizes must be carried over
  // here.
  return R"({"t":"FS","c":{"t":"NewWrite","c":{"path":"/Users/me/Downloads","id":17,"file_num":0,)"
         R"("files":[)" +
         files + R"(],"overwrite_detection":true,"total_size":20582400,"conn_id":3}}})";
}

// Both texts are built on the first call and live until the process ends, so the references stay
// valid and no benchmark times the building. Any value but 0 selects the listing.
const std::string& message(int which) {
  static const std::string sync_config = sync_config_message();
  static const std::string listing = directory_listing_message();
  return which == 0 ? sync_config : listing;
}

void read_ipc(benchmark::State& state) {
  const std::string& text = message(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto data = libkestrio::ipc::read_data(text);
    // A read that gave up early would look fast, so a failure marks the run as an error.
    if (!data) state.SkipWithError("not read");
    benchmark::DoNotOptimize(data);
  }
  // Iterations times text length lets the library report throughput beside the time per message.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Needs no check of the result, since parse throws on malformed text.
void parse_nlohmann(benchmark::State& state) {
  const std::string& text = message(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto json = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_simdjson(benchmark::State& state) {
  // simdjson reads past the end of its input, so the text is copied once, outside the timing, into
  // a buffer with the padding it needs.
  const simdjson::padded_string text(message(static_cast<int>(state.range(0))));
  // One parser serves all iterations and reuses its buffers, so their allocation is not paid on
  // each parse. A parsed document lives in the parser and is valid only until the next parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto document = parser.parse(text);
    if (document.error()) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The arguments become the suffixes /0 and /1, by which main finds the times.
BENCHMARK(read_ipc)->Arg(0)->Arg(1);
BENCHMARK(parse_nlohmann)->Arg(0)->Arg(1);
BENCHMARK(parse_simdjson)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is a mistake and ends
  // the program before any run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [arg, label] : {std::pair{"/0", "SyncConfig"}, std::pair{"/1", "FS listing of 200 files"}}) {
    // The DOM parse is the numerator: a ratio above 1 means read_data is faster.
    reporter.print_ratio(std::string(label) + ": nlohmann::json::parse / read_data",
                         std::string("parse_nlohmann") + arg, std::string("read_ipc") + arg);
    reporter.print_ratio(std::string(label) + ": simdjson DOM / read_data",
                         std::string("parse_simdjson") + arg, std::string("read_ipc") + arg);
  }
  benchmark::Shutdown();
  return 0;
}
