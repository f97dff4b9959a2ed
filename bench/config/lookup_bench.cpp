// lookup_option over 200 stored options beside three bare hash-map look-ups.
#include <stdlib.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "config/options.h"
#include "ratio_reporter.h"

namespace {

using tov_common::config::OptionMap;

// Found only among the stored options, so the baseline's three look-ups are a miss, a hit and a
// miss.
const std::string kKey = "option-150";

OptionMap stored_options() {
  OptionMap options;
  for (int i = 0; i < 200; ++i) options["option-" + std::to_string(i)] = "value";
  return options;
}

// Reads the options that main stores before the benchmarks start; without them the key would not
// be found there.
void BM_LookupOption(benchmark::State& state) {
  for (auto _ : state) {
    std::string value = tov_common::config::lookup_option(kKey);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_LookupOption);

void BM_ThreeHashMapLookups(benchmark::State& state) {
  const OptionMap overrides = {{"forced", "x"}};
  const OptionMap stored = stored_options();
  const OptionMap defaults = {{"key", "k"}, {"relay-server", "r"}, {"custom-rendezvous-server", "c"}};
  for (auto _ : state) {
    // All three tables are searched although the second already has the key, so the baseline's
    // cost does not depend on where the key is found.
    auto first = overrides.find(kKey);
    auto middle = stored.find(kKey);
    auto last = defaults.find(kKey);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(middle);
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_ThreeHashMapLookups);

}  // namespace

int main(int argc, char** argv) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char home[] = "/tmp/norvane-lookup-bench-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  // Must come before set_options, so that configuration code which looks up HOME gets the
  // temporary directory and not the user's own.
  setenv("HOME", home, 1);
  tov_common::config::set_options(stored_options());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_LookupOption / BM_ThreeHashMapLookups", "BM_LookupOption", "BM_ThreeHashMapLookups");
  benchmark::Shutdown();
  // Removed last, once no benchmark can use the directory any more.
  std::filesystem::remove_all(home);
}
