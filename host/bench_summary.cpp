/*
 * Boils bench runs down to two text tables. summarise groups the runs by variables, ratio and
 * module and takes counts, peaks and percentiles per group. pair_up sets completed runs of the
 * other modules against module 0, the baseline, on the same seed and difficulty, and
 * geometric_mean condenses the resulting ratios. write_summary calls both and prints the rows,
 * leaving out the second table when nothing could be paired.
 */
#include "host/bench_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace host {

// Interpolates linearly between the two nearest ranks, on its own copy because it sorts. For {10,
// 20, 40} and 0.9 the rank is 1.8, so the result is 20 + 20 * 0.8 = 36. `fraction` must lie in 0
// to 1; an empty list gives 0.
double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = fraction * static_cast<double>(values.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(rank));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
}

std::vector<GroupSummary> summarise(const std::vector<BenchRun>& runs) {
  using Key = std::tuple<uint64_t, uint32_t, std::size_t>;
  // The map's key order becomes the order of the rows: variables, then ratio, then module, which
  // puts the modules of one difficulty next to each other. The pointers refer into `runs`.
  std::map<Key, std::vector<const BenchRun*>> groups;
  for (const BenchRun& run : runs)
    groups[{run.job.variables, run.job.ratio_milli, run.job.module_index}].push_back(&run);
  std::vector<GroupSummary> summaries;
  for (const auto& [key, members] : groups) {
    GroupSummary summary;
    std::tie(summary.variables, summary.ratio_milli, summary.module_index) = key;
    summary.module = members.front()->module;
    summary.runs = members.size();
    std::vector<double> fuel, seconds;
    for (const BenchRun* run : members) {
      const RunEnd end = run_end(*run);
      // Each comparison adds 0 or 1. A run that ended as plain unsolved raises none of these four
      // and shows only in the group's run count.
      summary.solved += end == RunEnd::solved;
      summary.exhausted += end == RunEnd::exhausted;
      summary.stopped += end == RunEnd::stopped;
      summary.errors += end == RunEnd::failed;
      summary.memory_peak = std::max(summary.memory_peak, static_cast<double>(run->report.max_memory_usage));
      summary.resident_peak =
          std::max(summary.resident_peak, static_cast<double>(run->report.peak_resident_bytes.value_or(0)));
      // The peaks above take in runs without a report too, while fuel and time do not. Fuel may be
      // absent from a completed run, so the two lists can differ in length.
      if (!run->completed) continue;
      if (run->report.fuel_used) fuel.push_back(static_cast<double>(*run->report.fuel_used));
      seconds.push_back(run->report.seconds);
    }
    summary.fuel_median = percentile(fuel, 0.5);
    summary.fuel_p90 = percentile(fuel, 0.9);
    summary.seconds_median = percentile(seconds, 0.5);
    summary.seconds_p90 = percentile(seconds, 0.9);
    summaries.push_back(summary);
  }
  return summaries;
}

// Averages in log space, so that a ratio and its inverse cancel: 0.5 and 2 give a mean of 1, not
// 1.25. For that pair the standard error of the logs is 0.693, and two errors either side give a
// range from 0.25 to 4.
GeometricMean geometric_mean(const std::vector<double>& ratios) {
  if (ratios.empty()) return {};
  double sum = 0;
  for (const double ratio : ratios) sum += std::log(ratio);
  const double n = static_cast<double>(ratios.size());
  const double mean = sum / n;
  double squares = 0;
  for (const double ratio : ratios) squares += (std::log(ratio) - mean) * (std::log(ratio) - mean);
  // The sample variance divided by n is the variance of the mean. With one ratio n - 1 would be 0,
  // so the error is set to 0 and the range collapses to the mean.
  const double error = ratios.size() > 1 ? std::sqrt(squares / (n - 1) / n) : 0;
  return {std::exp(mean), std::exp(mean - 2 * error), std::exp(mean + 2 * error)};
}

std::vector<PairSummary> pair_up(const std::vector<BenchRun>& runs) {
  using JobKey = std::tuple<uint64_t, uint32_t, std::string>;
  // If a key occurs twice among the completed runs of module 0, the later run replaces the
  // earlier, and the other modules' runs of that key are compared with it.
  std::map<JobKey, const BenchRun*> baseline;
  for (const BenchRun& run : runs)
    if (run.job.module_index == 0 && run.completed)
      baseline[{run.job.variables, run.job.ratio_milli, run.job.seed_hex}] = &run;

  using GroupKey = std::tuple<uint64_t, uint32_t, std::size_t>;
  struct Collected {
    std::size_t pairs = 0, same_outcome = 0, same_solution = 0;
    std::vector<double> seconds_ratios, processor_ratios, fuel_ratios;
    double seconds = 0, base_seconds = 0;
    bool used_fuel = false;  // an unmetered module reports none at all
  };
  std::map<GroupKey, Collected> groups;
  for (const BenchRun& run : runs) {
    if (run.job.module_index == 0 || !run.completed) continue;
    const auto found = baseline.find({run.job.variables, run.job.ratio_milli, run.job.seed_hex});
    if (found == baseline.end()) continue;
    const BenchRun& base = *found->second;
    // The group is made only once a pair exists, so a module without a match gets no row.
    Collected& group = groups[{run.job.variables, run.job.ratio_milli, run.job.module_index}];
    ++group.pairs;
    group.same_outcome += run.report.solved == base.report.solved;
    // Two empty optionals compare equal, so a pair in which neither run has a digest counts as the
    // same solution.
    group.same_solution += run.solution_digest == base.solution_digest;
    if (base.report.seconds > 0) group.seconds_ratios.push_back(run.report.seconds / base.report.seconds);
    // The base is the divisor, and a zero numerator would have a logarithm of minus infinity in
    // geometric_mean. A pair left out here still counts in `pairs` and in the totals.
    if (base.report.processor_seconds > 0 && run.report.processor_seconds > 0)
      group.processor_ratios.push_back(run.report.processor_seconds / base.report.processor_seconds);
    if (base.report.fuel_used.value_or(0) > 0 && run.report.fuel_used)
      group.fuel_ratios.push_back(static_cast<double>(*run.report.fuel_used) /
                                  static_cast<double>(*base.report.fuel_used));
    group.seconds += run.report.seconds;
    group.base_seconds += base.report.seconds;
    group.used_fuel |= run.report.fuel_used.value_or(0) != 0;
  }
  std::vector<PairSummary> summaries;
  for (const auto& [key, group] : groups) {
    PairSummary summary;
    std::tie(summary.variables, summary.ratio_milli, summary.module_index) = key;
    summary.pairs = group.pairs;
    summary.same_outcome = group.same_outcome;
    summary.same_solution = group.same_solution;
    summary.seconds_ratio_median = percentile(group.seconds_ratios, 0.5);
    // A ratio of sums, so long runs weigh more. Pairs of 1 s against 2 s and 30 s against 10 s
    // give 31 / 12 = 2.58 here, but a median of 1.75 and a geometric mean of 1.22.
    summary.seconds_ratio_total = group.base_seconds > 0 ? group.seconds / group.base_seconds : 0;
    const GeometricMean seconds_ratio = geometric_mean(group.seconds_ratios);
    summary.seconds_ratio_geomean = seconds_ratio.mean;
    summary.seconds_ratio_low = seconds_ratio.low;
    summary.seconds_ratio_high = seconds_ratio.high;
    if (!group.processor_ratios.empty()) summary.processor_ratio = geometric_mean(group.processor_ratios);
    if (group.used_fuel && !group.fuel_ratios.empty()) summary.fuel_ratio_median = percentile(group.fuel_ratios, 0.5);
    summaries.push_back(summary);
  }
  return summaries;
}

namespace {

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string ratio_text(uint32_t ratio_milli) { return format("%.3f", ratio_milli / 1000.0); }

}  // namespace

void write_summary(std::ostream& out, const std::vector<BenchRun>& runs, const std::vector<std::string>& module_paths) {
  const std::vector<GroupSummary> groups = summarise(runs);
  char line[512];
  std::snprintf(line, sizeof line, "%-10s %-7s %-28s %5s %6s %7s %9s %7s %6s %12s %12s %10s %10s %12s %12s\n",
                "variables", "ratio", "module", "runs", "solved", "rate", "exhausted", "stopped", "errors", "fuel p50",
                "fuel p90", "sec p50", "sec p90", "peak bytes", "peak RSS");
  out << line;
  for (const GroupSummary& group : groups) {
    std::snprintf(line, sizeof line,
                  "%-10llu %-7s %-28s %5zu %6zu %6.1f%% %9zu %7zu %6zu %12.0f %12.0f %10.6f %10.6f %12.0f %12.0f\n",
                  static_cast<unsigned long long>(group.variables), ratio_text(group.ratio_milli).c_str(),
                  module_name(group.module).c_str(), group.runs, group.solved, 100 * group.solve_rate(),
                  group.exhausted, group.stopped, group.errors, group.fuel_median, group.fuel_p90, group.seconds_median,
                  group.seconds_p90, group.memory_peak, group.resident_peak);
    out << line;
  }
  out << "(fuel over every completed run but the stopped ones, whose fuel is not known; an exhausted run "
         "counts with the fuel it had used, at least the budget; time over every completed run)\n";

  const std::vector<PairSummary> pairs = pair_up(runs);
  if (pairs.empty()) return;
  // The paths must stand in module_index order, with the baseline first; `at` throws
  // std::out_of_range if an index has no path.
  out << "\npaired runs, each module against " << module_name(module_paths.at(0))
      << " on the same seed and difficulty (ratios: module / " << module_name(module_paths.at(0)) << ")\n";
  std::snprintf(line, sizeof line, "%-10s %-7s %-28s %5s %12s %13s %14s %14s %14s %13s %14s %13s %14s\n", "variables",
                "ratio", "module", "pairs", "same outcome", "same solution", "sec ratio p50", "sec ratio sum",
                "sec ratio geo", "geo 2 s.e.", "cpu ratio geo", "cpu 2 s.e.", "fuel ratio p50");
  out << line;
  for (const PairSummary& pair : pairs) {
    char range[32], processor_range[32];
    std::snprintf(range, sizeof range, "%.3f-%.3f", pair.seconds_ratio_low, pair.seconds_ratio_high);
    std::snprintf(processor_range, sizeof processor_range, "%.3f-%.3f", pair.processor_ratio.low,
                  pair.processor_ratio.high);
    const bool timed = pair.processor_ratio.mean > 0;
    // The temporary strings behind c_str() live until the end of the full expression, so the
    // pointers hold through the call.
    std::snprintf(line, sizeof line, "%-10llu %-7s %-28s %5zu %12zu %13zu %14.3f %14.3f %14.3f %13s %14s %13s %14s\n",
                  static_cast<unsigned long long>(pair.variables), ratio_text(pair.ratio_milli).c_str(),
                  module_name(module_paths.at(pair.module_index)).c_str(), pair.pairs, pair.same_outcome,
                  pair.same_solution, pair.seconds_ratio_median, pair.seconds_ratio_total, pair.seconds_ratio_geomean,
                  range, timed ? format("%.3f", pair.processor_ratio.mean).c_str() : "n/a",
                  timed ? processor_range : "n/a",
                  pair.fuel_ratio_median < 0 ? "n/a" : format("%.3f", pair.fuel_ratio_median).c_str());
    out << line;
  }
  out << "(geo: the geometric mean of the per-pair time ratios; 2 s.e.: two standard errors either "
         "side of it, a difference is real when this range leaves out 1; cpu: the same of the processor "
         "times, the figure to read after --side-by-side)\n";
}

}  // namespace host
