/*
 * Gathers bench runs into one distribution per difficulty and module, and supplies the axis range
 * and label texts for plotting them. Each run's value is filed by how the run ended, and the
 * percentiles cover the solved runs alone. The functions keep no state between calls.
 */
#include "host/bench_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "host/bench_summary.h"

namespace host {

std::optional<double> figure_of(const BenchRun& run, PlottedFigure figure) {
  if (figure == PlottedFigure::seconds) return run.report.seconds;
  if (!run.report.fuel_used) return std::nullopt;
  return static_cast<double>(*run.report.fuel_used);
}

std::vector<RunDistribution> distributions(const std::vector<BenchRun>& runs, PlottedFigure figure) {
  // A module counts fuel if at least one of its completed runs used some. This needs a pass of its
  // own, as that run may come after others of the module; modules without one are left out of the
  // fuel figure.
  std::set<std::size_t> counting_fuel;
  for (const BenchRun& run : runs)
    if (run.completed && run.report.fuel_used.value_or(0) != 0) counting_fuel.insert(run.job.module_index);

  using Key = std::tuple<uint64_t, uint32_t, std::size_t>;
  std::map<Key, RunDistribution> groups;
  std::map<Key, std::vector<double>> solved_values;
  for (const BenchRun& run : runs) {
    if (figure == PlottedFigure::fuel && !counting_fuel.count(run.job.module_index)) continue;
    const Key key{run.job.variables, run.job.ratio_milli, run.job.module_index};
    // The group is created before the run's end is known, so a key whose runs all failed still
    // gets an entry.
    RunDistribution& group = groups[key];
    std::tie(group.variables, group.ratio_milli, group.module_index) = key;
    const std::optional<double> figure_value = figure_of(run, figure);
    const double value = figure_value.value_or(0);
    switch (run_end(run)) {
      case RunEnd::solved:
        ++group.solved;
        solved_values[key].push_back(value);
        break;
      case RunEnd::unsolved: group.unsolved.push_back(value); break;
      case RunEnd::exhausted: group.cut_off.push_back(value); break;
      case RunEnd::stopped:
        // A stopped run without a figure is counted apart, rather than placed at 0 among the
        // values.
        if (figure_value)
          group.stopped.push_back(value);
        else
          ++group.stopped_unknown;
        break;
      // Goes on to the next run, past the count below: three solved runs and one failed add 3.
      case RunEnd::failed: continue;
    }
    ++group.runs;
  }
  // The map's order carries over: by variables, then ratio, then module.
  std::vector<RunDistribution> result;
  for (auto& [key, group] : groups) {
    const std::vector<double>& values = solved_values[key];
    if (!values.empty())
      group.solved_spread = Spread{percentile(values, 0.1), percentile(values, 0.25), percentile(values, 0.5),
                                   percentile(values, 0.75), percentile(values, 0.9)};
    result.push_back(std::move(group));
  }
  return result;
}

std::string grouped_digits(uint64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
  // 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string difficulty_label(uint64_t variables, uint32_t ratio_milli) {
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%g", ratio_milli / 1000.0);
  return "n = " + grouped_digits(variables) + ", ratio " + ratio;
}

Decades decades_spanning(double smallest_positive, double largest) {
  Decades decades;
  // The negated comparisons also catch NaN. The smallest value is settled first, because the next
  // line falls back on it.
  if (!(smallest_positive > 0) || !std::isfinite(smallest_positive)) smallest_positive = 1;
  if (!(largest >= smallest_positive) || !std::isfinite(largest)) largest = smallest_positive;
  // A little below the smallest value rounds down, not to itself: a value
  // exactly on a decade sits on the axis line rather than under it.
  decades.low = static_cast<int>(std::floor(std::log10(smallest_positive) + 1e-9));
  decades.high = static_cast<int>(std::ceil(std::log10(largest) - 1e-9));
  // Keeps the axis at least one decade long: 100 alone gives 2 to 3, while 0.03 to 250 gives -2 to
  // 3.
  if (decades.high <= decades.low) decades.high = decades.low + 1;
  return decades;
}

namespace {

std::string scaled(double value, double unit, const char* suffix) {
  char text[32];
  std::snprintf(text, sizeof text, "%g%s", value / unit, suffix);
  return text;
}

}  // namespace

std::string tick_text(double value, PlottedFigure figure) {
  // Ticks are decades, so the scaled figure is a power of ten: %g with no
  // rounding to speak of.
  const double near = value * (1 + 1e-9);
  // Units are chosen by the slightly raised value, so a tick computed just under 0.001 still reads
  // "1 ms" and not "1000 µs".
  if (figure == PlottedFigure::seconds) {
    if (near >= 1) return scaled(value, 1, " s");
    if (near >= 1e-3) return scaled(value, 1e-3, " ms");
    if (near >= 1e-6) return scaled(value, 1e-6, " µs");
    return scaled(value, 1e-9, " ns");
  }
  if (near >= 1e9) return scaled(value, 1e9, "G");
  if (near >= 1e6) return scaled(value, 1e6, "M");
  if (near >= 1e3) return scaled(value, 1e3, "k");
  return scaled(value, 1, "");
}

}  // namespace host
