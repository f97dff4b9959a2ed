#pragma once
// Console output of the benchmark runs, keeping each run's time so that ratios between runs of
// one program can be printed after the table.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With cpuTime the ratios are of the CPU times of the runs, else of their real times.
  explicit RatioReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      times_[run.benchmark_name()] = cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time per iteration of a run by its full name, 0 when it did not run.
  double time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

  // Prints "label: ratio" of two runs' times; nothing when either did not run.
  void print_ratio(const std::string& label, const std::string& over, const std::string& under) const {
    const double a = time(over), b = time(under);
    if (a > 0 && b > 0) std::printf("%s: %.2f\n", label.c_str(), a / b);
  }

 private:
  bool cpuTime_;
  std::map<std::string, double> times_;
};
