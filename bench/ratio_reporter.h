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
      realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpuTimes_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time per iteration of a run by its full name (CPU or real as the reporter was made), 0 when it did not run.
  double time(const std::string& name) const { return time(name, cpuTime_); }
  double time(const std::string& name, bool cpuTime) const {
    const auto& times = cpuTime ? cpuTimes_ : realTimes_;
    const auto found = times.find(name);
    return found == times.end() ? 0 : found->second;
  }

  // Prints "label: ratio" of two runs' times; nothing when either did not run.
  void print_ratio(const std::string& label, const std::string& over, const std::string& under) const {
    print_ratio(label, over, under, cpuTime_);
  }
  void print_ratio(const std::string& label, const std::string& over, const std::string& under, bool cpuTime) const {
    const double a = time(over, cpuTime), b = time(under, cpuTime);
    if (a > 0 && b > 0) std::printf("%s: %.2f\n", label.c_str(), a / b);
  }

 private:
  bool cpuTime_;
  std::map<std::string, double> realTimes_;
  std::map<std::string, double> cpuTimes_;
};
