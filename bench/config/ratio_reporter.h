/*
 * Prints the usual console output and then one line dividing the measured benchmark's time by its
 * baseline's. ReportRuns collects times by name as runs finish, and Finalize reads them after the
 * last one. If either benchmark did not run, for instance because of a filter, the ratio line is
 * left out.
 */
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace config_bench {

// Console output plus, at the end, the time ratio of the measured benchmark to its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string measured, std::string baseline)
      : measured_(std::move(measured)), baseline_(std::move(baseline)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // The time is in the run's own unit, so both benchmarks must use the same one. A repeated name
    // keeps its last time.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!times_.contains(measured_) || !times_.contains(baseline_)) return;
    GetOutputStream() << "ratio " << measured_ << " / " << baseline_ << " = "
                      << times_[measured_] / times_[baseline_] << "\n";
  }

 private:
  std::string measured_;
  std::string baseline_;
  std::map<std::string, double> times_;
};

}  // namespace config_bench
