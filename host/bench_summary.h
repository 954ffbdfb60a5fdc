// The figures a bench ends with: per difficulty and module the solve rate and
// the median and 90th percentile of fuel and time, and for a second module
// the run-by-run pairing with the first.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/bench_run.h"

namespace host {

// Linear interpolation between the closest ranks (numpy's default): the
// median of {1, 2, 3, 4} is 2.5. `values` need not be sorted; 0 when empty.
double percentile(std::vector<double> values, double fraction);

// The geometric mean of ratios and the range of two standard errors either
// side of it, taken on their logarithms: a difference is real when the
// range leaves out 1. One ratio gives a range of that ratio alone; none
// gives zeros.
struct GeometricMean {
  double mean = 0;
  double low = 0;
  double high = 0;
};
GeometricMean geometric_mean(const std::vector<double>& ratios);

struct GroupSummary {
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::size_t module_index = 0;
  std::string module;
  std::size_t runs = 0;
  std::size_t solved = 0;
  std::size_t exhausted = 0;
  std::size_t stopped = 0;  // by the time limit or a signal to satrun
  std::size_t errors = 0;   // crashed or refused: error results, module signals and exits, no report
  double fuel_median = 0, fuel_p90 = 0;
  double seconds_median = 0, seconds_p90 = 0;
  double memory_peak = 0;    // largest max_memory_usage of the group
  double resident_peak = 0;  // largest peak_resident_bytes of the group; 0 when none was measured
  double solve_rate() const { return runs ? static_cast<double>(solved) / static_cast<double>(runs) : 0; }
};

// Groups in order of variables, ratio, module.
std::vector<GroupSummary> summarise(const std::vector<BenchRun>& runs);

struct PairSummary {
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::size_t module_index = 0;  // compared against module 0
  std::size_t pairs = 0;
  std::size_t same_outcome = 0;     // both solved or both not
  std::size_t same_solution = 0;    // equal digests of the last save
  double seconds_ratio_median = 0;  // module / module 0, per pair
  double seconds_ratio_total = 0;   // sum over sum
  // Geometric mean of the per-pair ratios, and the range of two standard
  // errors either side of it (on the logarithms): a difference between two
  // modules is real when the range leaves out 1.
  double seconds_ratio_geomean = 0;
  double seconds_ratio_low = 0;
  double seconds_ratio_high = 0;
  // The same of the processor times: the ratio to read when the modules
  // ran side by side (on one processor, each run's wall-clock time holds
  // the other's too). 0 with no pair of processor times (older lines).
  GeometricMean processor_ratio;
  double fuel_ratio_median = -1;  // -1 when either side used no fuel
};

// Pairs every run of module k > 0 with the run of module 0 on the same seed
// and difficulty.
std::vector<PairSummary> pair_up(const std::vector<BenchRun>& runs);

void write_summary(std::ostream& out, const std::vector<BenchRun>& runs, const std::vector<std::string>& module_paths);

}  // namespace host
