// The console reporter of the benchmarks that compare runs side by side: it
// prints the usual table and keeps each run's time per iteration, so that a
// benchmark program can print ratios of runs measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  // The time per iteration of the run called `name`, or 0 when it did not run.
  double time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

  // Prints "label = time(a) / time(b)" when both ran.
  void print_ratio(const std::string& label, const std::string& a, const std::string& b) const {
    const double x = time(a), y = time(b);
    if (x > 0 && y > 0) std::printf("%-40s = %.3f\n", label.c_str(), x / y);
  }

 private:
  std::map<std::string, double> times_;
};
