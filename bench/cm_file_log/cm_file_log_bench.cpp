// A "transfer" event of 200 jobs applied to the connection manager's file log (after the first, every job
// updates its entry), beside a bare JSON parse of the same text. Prints the ratio.
#include "models/cm_file_model.h"
#include "qt_bench.h"

namespace {

constexpr int kJobs = 200;
constexpr int kConnection = 1;

// Both benchmarks read this one string, so they parse exactly the same bytes.
const std::string& eventText() {
  static const std::string text = [] {
    nlohmann::json jobs = nlohmann::json::array();
    // The ids 0 to 199 are distinct and share one connection, so they make 200 entries in a single
    // log. The largest finished size, 199,000, stays below the total of 1,048,576, so no job looks
    // complete. Job 3, for example, is not remote and has 3,000 bytes finished.
    for (int i = 0; i < kJobs; ++i) {
      jobs.push_back({{"connId", kConnection},
                      {"id", i},
                      {"dataSource", "/Users/ann/Documents/reports/2026/file-" + std::to_string(i) + ".pdf"},
                      {"isRemote", i % 2 == 0},
                      {"totalSize", 1 << 20},
                      {"finishedSize", 1000 * i},
                      {"transferred", 1000 * i},
                      {"done", false},
                      {"cancel", false},
                      {"error", ""}});
    }
    return jobs.dump();
  }();
  return text;
}

void BM_BareParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(eventText()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

void BM_ApplyTransferEvent(benchmark::State& state) {
  models::CmFileModel& model = *models::globalFFI(benchWindow("cm")).cmFileModel;
  model.updateCurrentClientId(kConnection);
  // "transfer" holds the jobs as text, not as a nested array, so the handler has to parse it
  // first; that parse is the part the baseline measures alone.
  const nlohmann::json event = {{"name", "cm_file_transfer_log"}, {"transfer", eventText()}};
  // Applied once before timing, which keeps the creation of the entries out of the loop.
  model.onFileTransferLog(event);
  // Catches duplicated entries as well as missing ones. An error set before the loop makes it run
  // no iterations.
  if (model.logsByConnection.at(kConnection)->size() != kJobs) state.SkipWithError("the jobs were not logged");
  for (auto _ : state) model.onFileTransferLog(event);
}
BENCHMARK(BM_ApplyTransferEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv,
                         {{"200-job transfer event / bare parse (target within 2)", "BM_ApplyTransferEvent", "BM_BareParse"}});
}
