// What the bench's picture shows, as plain records computed apart from the
// drawing: per difficulty and module the spread of the solved runs and,
// beside it, each run that did not solve (ended unsolved, or cut off by the
// budget, the time limit or an interruption), so that a cut-off run's fuel
// or time never stretches the box of the solved ones. Also the labels and
// axis ticks a person reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bench_run.h"

namespace host {

enum class PlottedFigure { fuel, seconds };

// 10th, 25th, 50th, 75th and 90th percentile.
struct Spread {
  double p10 = 0, p25 = 0, p50 = 0, p75 = 0, p90 = 0;
};

struct RunDistribution {
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::size_t module_index = 0;
  std::size_t runs = 0;  // with a report
  std::size_t solved = 0;
  std::optional<Spread> solved_spread;
  std::vector<double> unsolved;     // one value per run that ended unsolved
  std::vector<double> cut_off;      // one per run that exhausted its budget
  std::vector<double> stopped;      // one per run stopped by the time limit or a signal
  std::size_t stopped_unknown = 0;  // stopped runs without the figure (their fuel is not known)
};

// One per difficulty and module, in order of variables, ratio and module.
// For fuel, only the modules that count fuel (an unmetered build reports
// none, and a box at the axis floor would read as a real figure).
std::vector<RunDistribution> distributions(const std::vector<BenchRun>& runs, PlottedFigure figure);

// Empty for the fuel of a stopped run, which is not known.
std::optional<double> figure_of(const BenchRun& run, PlottedFigure figure);

// "n = 50, ratio 4.2"; large counts with thousands separators.
std::string difficulty_label(uint64_t variables, uint32_t ratio_milli);
// "1,000,000".
std::string grouped_digits(uint64_t value);

// The decades a log axis spans: 10^low to 10^high, at least one.
struct Decades {
  int low = 0, high = 1;
};
Decades decades_spanning(double smallest_positive, double largest);

// A tick label: "100 µs", "1 ms", "10 s" for seconds; "1k", "10M", "1G" for fuel.
std::string tick_text(double value, PlottedFigure figure);

}  // namespace host
