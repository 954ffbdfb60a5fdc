/*
 * Checks how bench runs become figures: percentiles, summaries per difficulty, comparisons of two
 * modules, JSON lines, solver output text and SVG plots. The summary and plot tests build runs
 * with make_run, overwrite the few report fields that matter, and hand the vector to a host
 * function. The module index carries much of the meaning: 0 stands for the metered library and 1
 * for the unmetered one, and pair comparisons divide the second by the first. A run's ending
 * decides where it counts, since solved, exhausted, stopped and failed runs are kept apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "host/bench_figures.h"
#include "host/bench_plot.h"
#include "host/bench_summary.h"
#include "host/run_endings.h"
#include "host/run_report.h"
#include "host/seed_text.h"
#include "tests/host/case_name.h"

namespace {

struct Quantile {
  const char* name;
  friend void PrintTo(const Quantile& row, std::ostream* out) { *out << row.name; }
  std::vector<double> values;
  // From 0 to 1 as a share of the sorted order. For one to ten and 0.9 the position is 0.9 * 9 =
  // 8.1, a tenth of the way from 9 to 10, hence 9.1; an empty list gives 0.
  double fraction;
  double expected;
};

// Linear interpolation between closest ranks, the convention of numpy and R's
// default: position fraction * (n - 1) in the sorted values.
const Quantile quantiles[] = {
    {"median of even count averages", {4, 1, 3, 2}, 0.5, 2.5},
    {"median of odd count", {5, 1, 3}, 0.5, 3},
    {"p90 of one to ten", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.9, 9.1},
    {"single value", {42}, 0.9, 42},
    {"empty", {}, 0.5, 0},
};

class Percentiles : public testing::TestWithParam<Quantile> {};

TEST_P(Percentiles, InterpolateBetweenRanks) {
  EXPECT_DOUBLE_EQ(host::percentile(GetParam().values, GetParam().fraction), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Percentiles, testing::ValuesIn(quantiles), satrun_test::CaseName());

// A completed run with result ok and a budget of 1000, whatever solved says; tests change fields
// on the copy they get. Ending text, exit status, memory and processor time keep the defaults of
// BenchRun.
host::BenchRun make_run(uint64_t seed, uint64_t variables, uint32_t ratio, std::size_t module, bool solved,
                        int64_t fuel, double seconds, const std::string& digest) {
  host::BenchRun run;
  run.job = {host::seed_to_hex(host::seed_from_integer(seed)), seed, variables, ratio, module};
  run.module = module == 0 ? "/x/libnative_sat.so" : "/x/libnative_sat_unmetered.so";
  run.completed = true;
  run.report.result = "ok";
  run.report.solved = solved;
  run.report.fuel_budget = 1000;
  run.report.fuel_used = fuel;
  run.report.seconds = seconds;
  if (!digest.empty()) run.solution_digest = digest;
  run.report.saves = solved ? 2 : 1;
  return run;
}

TEST(BenchSummary, GroupsByDifficultyAndModule) {
  const std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 1.0, "a"),
      make_run(1, 20, 3000, 0, false, 1000, 3.0, "b"),
      make_run(0, 20, 4000, 0, true, 300, 2.0, "c"),
      make_run(0, 10, 4000, 0, true, 50, 0.5, "d"),
  };
  // The runs come unsorted; groups are ordered by variable count, then ratio, so n = 10 given last
  // becomes group 0 and n = 20 splits into ratios 3000 and 4000.
  const auto groups = host::summarise(runs);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].variables, 10u);
  EXPECT_EQ(groups[1].ratio_milli, 3000u);
  EXPECT_EQ(groups[1].runs, 2u);
  EXPECT_EQ(groups[1].solved, 1u);
  EXPECT_DOUBLE_EQ(groups[1].solve_rate(), 0.5);
  // The unsolved run counts in the medians: (100 + 1000) / 2 is 550 and (1 + 3) / 2 is 2.
  EXPECT_DOUBLE_EQ(groups[1].fuel_median, 550);
  EXPECT_DOUBLE_EQ(groups[1].seconds_median, 2.0);
}

// Each run counts in the column its ending names: a time-limited run is
// stopped, not an error, and leaves the fuel columns, its fuel not being
// known; errors are the runs that crashed or were refused.
TEST(BenchSummary, CountsEachEndingInItsOwnColumn) {
  const host::BenchRun base = make_run(0, 20, 3000, 0, false, 100, 1.0, "");
  std::vector<host::BenchRun> runs;
  for (const char* ending : {"solved", "unsolved", "fuel_exhausted", "time_limit", "interrupted", "error_result",
                             "module_signal", "module_exit", "no_report"}) {
    host::BenchRun run = base;
    run.report.ending = ending;
    run.report.solved = std::string(ending) == "solved";
    run.completed = std::string(ending) != "no_report";
    // Endings whose row says the fuel is unknown lose the figure; ending_named can come back
    // empty, so it is tested before being dereferenced.
    if (const auto named = host::ending_named(ending); named && !host::ending_row(*named).fuel_known)
      run.report.fuel_used.reset();
    runs.push_back(run);
  }
  // Index 3 is time_limit by the order of the list above, so a new ending must go after it or this
  // index must move.
  runs[3].report.fuel_committed = 5;  // the time-limited run's committed part, far below its spending
  const auto groups = host::summarise(runs);
  ASSERT_EQ(groups.size(), 1u);
  // The nine split as 1 solved, 1 exhausted, 2 stopped (time_limit, interrupted) and 4 errors
  // (error_result, module_signal, module_exit, no_report); unsolved shows only in the total.
  EXPECT_EQ(groups[0].runs, 9u);
  EXPECT_EQ(groups[0].solved, 1u);
  EXPECT_EQ(groups[0].exhausted, 1u);
  EXPECT_EQ(groups[0].stopped, 2u);
  EXPECT_EQ(groups[0].errors, 4u);
  EXPECT_DOUBLE_EQ(groups[0].fuel_median, 100);  // the runs whose fuel is known, each 100
}

TEST(BenchSummary, GivesTheLargestPeaksOfEachGroup) {
  std::vector<host::BenchRun> runs = {make_run(0, 20, 3000, 0, true, 100, 1.0, "a"),
                                      make_run(1, 20, 3000, 0, true, 100, 1.0, "a"),
                                      make_run(2, 20, 3000, 0, true, 100, 1.0, "a")};
  runs[0].report.max_memory_usage = 700;
  runs[1].report.max_memory_usage = 900;
  runs[0].report.peak_resident_bytes = 8 << 20;
  runs[2].report.peak_resident_bytes = 6 << 20;  // runs[1] had none measured
  const auto groups = host::summarise(runs);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_DOUBLE_EQ(groups[0].memory_peak, 900);
  EXPECT_DOUBLE_EQ(groups[0].resident_peak, 8 << 20);
}

TEST(BenchSummary, PairsRunsOfTheSameJobAcrossModules) {
  const std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
      make_run(0, 20, 3000, 1, true, 0, 1.0, "a"),
      make_run(1, 20, 3000, 0, true, 200, 4.0, "b"),
      make_run(1, 20, 3000, 1, false, 50, 1.0, ""),
  };
  // Ratios are module 1 over module 0. Times give 1/2 and 1/4, so the median is 0.375, while the
  // total divides the sums, (1 + 1) / (2 + 4).
  const auto pairs = host::pair_up(runs);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].pairs, 2u);
  EXPECT_EQ(pairs[0].same_outcome, 1u);
  EXPECT_EQ(pairs[0].same_solution, 1u);
  EXPECT_DOUBLE_EQ(pairs[0].seconds_ratio_median, 0.375);
  EXPECT_DOUBLE_EQ(pairs[0].seconds_ratio_total, 2.0 / 6.0);
  // Fuel ratios are 0 / 100 and 50 / 200, and their median is 0.125. Since module 1 used fuel in
  // one run, its zero is kept as a real ratio.
  EXPECT_DOUBLE_EQ(pairs[0].fuel_ratio_median, 0.125);
  // Ratios 1/2 and 1/4: geometric mean 1/sqrt(8); the logarithms differ by
  // ln 2, so two standard errors are ln 2 and the range is 1/sqrt(32) to
  // 1/sqrt(2).
  EXPECT_NEAR(pairs[0].seconds_ratio_geomean, 1 / std::sqrt(8.0), 1e-12);
  // The logarithms lie ln 2 / 2 either side of their mean. Dividing by n - 1 = 1 gives a deviation
  // of ln 2 / sqrt(2), and over sqrt(2) a standard error of ln 2 / 2.
  EXPECT_NEAR(pairs[0].seconds_ratio_low, 1 / std::sqrt(32.0), 1e-12);
  EXPECT_NEAR(pairs[0].seconds_ratio_high, 1 / std::sqrt(2.0), 1e-12);
}

TEST(BenchSummary, GivesOnePairARangeOfItsOwnRatio) {
  const std::vector<host::BenchRun> runs = {make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
                                            make_run(0, 20, 3000, 1, true, 0, 1.0, "a")};
  const host::PairSummary pair = host::pair_up(runs).at(0);
  // One pair has no spread to estimate and n - 1 would be 0, so both bounds must fall back to the
  // ratio itself, 1.0 / 2.0.
  EXPECT_DOUBLE_EQ(pair.seconds_ratio_geomean, 0.5);
  EXPECT_DOUBLE_EQ(pair.seconds_ratio_low, 0.5);
  EXPECT_DOUBLE_EQ(pair.seconds_ratio_high, 0.5);
}

// Side by side the two runs' processor times are what compare them; a pair
// where either lacks one (a line from before the figure) is left out of
// that ratio, and with no such pair at all the ratio is absent (0).
TEST(BenchSummary, PairsProcessorTimesWhereBothRunsHaveThem) {
  std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
      make_run(0, 20, 3000, 1, true, 0, 2.0, "a"),
      make_run(1, 20, 3000, 0, true, 100, 2.0, "b"),
      make_run(1, 20, 3000, 1, true, 0, 2.0, "b"),
  };
  EXPECT_EQ(host::pair_up(runs).at(0).processor_ratio.mean, 0);
  runs[0].report.processor_seconds = 1.0;
  runs[1].report.processor_seconds = 1.25;
  runs[2].report.processor_seconds = 1.0;  // its partner has none
  const host::PairSummary pair = host::pair_up(runs).at(0);
  EXPECT_DOUBLE_EQ(pair.seconds_ratio_geomean, 1.0);
  // Only the first pair counts, 1.25 / 1.0; wall time, 2.0 on both sides, still gives 1.
  EXPECT_DOUBLE_EQ(pair.processor_ratio.mean, 1.25);
  EXPECT_DOUBLE_EQ(pair.processor_ratio.low, 1.25);
}

TEST(BenchSummary, GivesNoFuelRatioForAModuleThatCountsNoFuel) {
  const std::vector<host::BenchRun> runs = {make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
                                            make_run(0, 20, 3000, 1, true, 0, 1.0, "a")};
  // A negative value marks the absent ratio, since 0 is a possible ratio. All of module 1's runs
  // here used 0 fuel.
  EXPECT_LT(host::pair_up(runs).at(0).fuel_ratio_median, 0);
}

TEST(BenchRunLine, ReadsBackWhatItWrites) {
  host::BenchRun run = make_run(7, 20, 4267, 1, true, 123, 0.25, "00ff");
  run.report.fuel_exhausted = true;
  run.exit_status = 87;
  // Beyond the signed 64-bit range and not exact in a double, so a round trip through either type
  // would change it.
  run.report.runtime_signature = UINT64_MAX;
  run.report.max_memory_usage = 4096;
  // Dumps to text and parses again, as a stored line would be read. Equality is judged on the JSON
  // of both sides, so a new field is covered only once bench_run_json writes it and a test sets
  // it.
  const host::BenchRun back = host::bench_run_from_json(nlohmann::json::parse(host::bench_run_json(run).dump()), "l");
  EXPECT_EQ(host::bench_run_json(back), host::bench_run_json(run));
}

TEST(SolutionDigest, TellsApartListsWithTheSameDigits) {
  EXPECT_EQ(host::solution_digest({1, 23}), host::solution_digest({1, 23}));
  // Written without a separator both lists read 123, so the digest has to take in where one number
  // ends.
  EXPECT_NE(host::solution_digest({1, 23}), host::solution_digest({12, 3}));
  EXPECT_NE(host::solution_digest({}), host::solution_digest({1}));
}

TEST(CompetitionOutput, SplitsValueLinesAndEndsWithZero) {
  host::RunReport report;
  report.succeeded = report.solved = true;
  report.result = "ok";
  // Large enough to need several v lines under max_v_line; variables 1, 4, 7 and so on are true.
  std::vector<uint8_t> values(5000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 3 == 0;
  report.last_assignment = values;
  std::ostringstream out;
  host::write_competition_report(out, report, {});
  std::istringstream lines(out.str());
  std::vector<long> literals;
  std::size_t s_lines = 0, v_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line[0] == 's') {
      ++s_lines;
      EXPECT_EQ(line, "s SATISFIABLE");
    }
    if (line[0] != 'v') continue;
    ++v_lines;
    EXPECT_LE(line.size(), host::max_v_line);
    std::istringstream words(line.substr(1));
    for (long literal; words >> literal;) literals.push_back(literal);
  }
  EXPECT_EQ(s_lines, 1u);
  EXPECT_GT(v_lines, 1u);
  // The one extra entry is the closing 0, so a zero on each v line would be caught. Stops here on
  // a mismatch because the loop below indexes literals by variable.
  ASSERT_EQ(literals.size(), values.size() + 1);
  EXPECT_EQ(literals.back(), 0);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(literals[i], values[i] ? static_cast<long>(i + 1) : -static_cast<long>(i + 1));
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BenchPlot, DrawsOneLinePerVariableCountAndModule) {
  const std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 1.0, "a"),
      make_run(0, 20, 4000, 0, false, 1000, 1.0, ""),
      make_run(0, 40, 3000, 0, true, 400, 1.0, "b"),
      make_run(0, 40, 4000, 0, true, 800, 1.0, "c"),
  };
  // Two variable counts with one module make two series; each has a legend swatch, so four paths
  // are expected.
  const std::string svg = host::plot_svg(runs);
  // rfind with 200 finds the last svg tag that starts at index 200 or earlier; equal to the first,
  // it means no second one opens there.
  EXPECT_EQ(svg.rfind("<svg", 200), svg.find("<svg"));
  // A series and its legend swatch are the plot's only two-pixel paths.
  EXPECT_EQ(occurrences(svg, "stroke-width=\"2\"/>"), 4u);
  // The angle brackets tie the match to a whole text element, so the longer labels that begin with
  // n = 20 are not counted.
  EXPECT_EQ(occurrences(svg, ">n = 20<"), 1u);
  EXPECT_EQ(occurrences(svg, ">n = 40<"), 1u);
  EXPECT_EQ(occurrences(svg, "Solve rate against clause ratio"), 1u);
  EXPECT_EQ(occurrences(svg, "Fuel used per run"), 1u);
  EXPECT_EQ(occurrences(svg, "Time per run"), 1u);
  // Each difficulty labelled under the fuel and under the time panel.
  EXPECT_EQ(occurrences(svg, ">n = 40, ratio 4<"), 2u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(BenchPlot, PutsTheModulesSideBySideInTheTimePanel) {
  std::vector<host::BenchRun> runs;
  for (uint64_t seed = 0; seed < 3; ++seed)
    for (uint64_t n : {20, 40}) {
      runs.push_back(make_run(seed, n, 3000, 0, true, 100, 2.0, "a"));
      runs.push_back(make_run(seed, n, 3000, 1, true, 0, 1.0, "a"));
    }
  const std::string svg = host::plot_svg(runs);
  // Solved spreads: the metered module's in the fuel panel, both in the
  // time panel, for each of the two difficulties.
  EXPECT_EQ(occurrences(svg, "fill-opacity=\"0.25\""), 6u);
  EXPECT_EQ(occurrences(svg, ">time #2/#1 0.50<"), 2u) << svg;
  EXPECT_NE(svg.find("libnative_sat_unmetered.so (dashed lines), counts no fuel"), std::string::npos);
}

TEST(BenchPlot, SlantsLabelsThatDoNotFitUpright) {
  std::vector<host::BenchRun> runs;
  // Ratios 3000 to 4900 make 20 difficulties, each labelled under the fuel and the time panel, so
  // 40 slanted labels.
  for (uint32_t ratio = 3000; ratio < 5000; ratio += 100)
    runs.push_back(make_run(0, 1000000, ratio, 0, true, 5, 1, "a"));
  const std::string svg = host::plot_svg(runs);
  EXPECT_EQ(occurrences(svg, "rotate(-35.0 "), 2 * runs.size());
  EXPECT_EQ(occurrences(svg, ">n = 1,000,000, ratio 4.9<"), 2u);
}

TEST(BenchPlot, SaysWhenNoModuleCountsFuel) {
  const std::string svg = host::plot_svg({make_run(0, 20, 3000, 1, true, 0, 1.0, "a")});
  EXPECT_NE(svg.find("no fuel was counted"), std::string::npos);
  EXPECT_EQ(occurrences(svg, "fill-opacity=\"0.25\""), 1u);
}

// Works on its own copy, so one base can serve many endings. Sets the fields that tell endings
// apart: 87 goes with an exhausted budget, 3 with a stop, and failed is told by completed being
// false, not by the exit status, which is 0.
host::BenchRun ended(host::BenchRun run, host::RunEnd end) {
  run.report.solved = end == host::RunEnd::solved;
  run.report.fuel_exhausted = end == host::RunEnd::exhausted;
  run.exit_status = end == host::RunEnd::exhausted ? 87 : end == host::RunEnd::stopped ? 3 : 0;
  run.completed = end != host::RunEnd::failed;
  return run;
}

struct EndCase {
  const char* name;
  friend void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }
  bool completed, solved, exhausted;
  int exit_status;
  host::RunEnd expected;
};

// Solved wins over an exhausted budget, even with status 87. 130 and 143 are 128 plus signal
// numbers 2 and 15; they count as stopped like 3, while 4 counts as failed although the run
// completed.
const EndCase end_cases[] = {
    {"solved", true, true, false, 0, host::RunEnd::solved},
    {"search ended without a solution", true, false, false, 0, host::RunEnd::unsolved},
    {"budget ran out", true, false, true, 87, host::RunEnd::exhausted},
    {"solved before the budget ran out", true, true, true, 87, host::RunEnd::solved},
    {"time limit", true, false, false, 3, host::RunEnd::stopped},
    {"interrupted by SIGINT", true, false, false, 130, host::RunEnd::stopped},
    {"interrupted by SIGTERM", true, false, false, 143, host::RunEnd::stopped},
    {"no report", false, false, false, -1, host::RunEnd::failed},
    {"module ended by a signal", true, false, false, 4, host::RunEnd::failed},
};

class RunEnds : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, TellCutOffRunsFromFinishedOnes) {
  host::BenchRun run;
  run.completed = GetParam().completed;
  run.report.solved = GetParam().solved;
  run.report.fuel_exhausted = GetParam().exhausted;
  run.exit_status = GetParam().exit_status;
  run.report.result = GetParam().exit_status == 0 || GetParam().solved ? "ok" : "ended otherwise";
  EXPECT_EQ(host::run_end(run), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnds, testing::ValuesIn(end_cases), satrun_test::CaseName());

TEST(PlotDistributions, KeepCutOffRunsOutOfTheSolvedBox) {
  // The shape of a real bench at ratio 4.2: solved runs below a million
  // fuel, exhausted ones far past a budget of 100 million.
  const host::BenchRun base = make_run(0, 50, 4200, 0, true, 0, 0, "a");
  std::vector<host::BenchRun> runs;
  for (int64_t fuel : {700000, 800000, 900000, 1000000}) {
    host::BenchRun run = ended(base, host::RunEnd::solved);
    run.report.fuel_used = fuel;
    // One nanosecond per unit of fuel: 700000 gives 0.0007 s and 1000000 gives 0.001 s, the bound
    // tested for p90 below.
    run.report.seconds = static_cast<double>(fuel) * 1e-9;
    runs.push_back(run);
  }
  host::BenchRun exhausted = ended(base, host::RunEnd::exhausted);
  exhausted.report.fuel_used = 30000000000;
  exhausted.report.seconds = 8;
  host::BenchRun stopped = ended(base, host::RunEnd::stopped);
  // Stopped inside a function: its fuel is not known, only its time.
  stopped.report.fuel_used.reset();
  stopped.report.fuel_committed = 2000000;
  stopped.report.seconds = 1.5;
  host::BenchRun unsolved = ended(base, host::RunEnd::unsolved);
  unsolved.report.fuel_used = 50000000;
  unsolved.report.seconds = 4;
  // Eight runs go in and seven are counted: the failed one is left out altogether.
  runs.insert(runs.end(), {exhausted, stopped, unsolved, ended(base, host::RunEnd::failed)});

  const auto fuel = host::distributions(runs, host::PlottedFigure::fuel);
  ASSERT_EQ(fuel.size(), 1u);
  EXPECT_EQ(fuel[0].runs, 7u);
  EXPECT_EQ(fuel[0].solved, 4u);
  ASSERT_TRUE(fuel[0].solved_spread);
  // Midway between 800000 and 900000. Had the exhausted 30000000000 been mixed in, the median
  // would be 900000.
  EXPECT_DOUBLE_EQ(fuel[0].solved_spread->p50, 850000);
  EXPECT_LE(fuel[0].solved_spread->p90, 1000000);
  EXPECT_EQ(fuel[0].cut_off, (std::vector<double>{30000000000}));
  EXPECT_TRUE(fuel[0].stopped.empty());
  // Committed fuel does not stand in for the unknown total, so this run is only counted; in the
  // time figure below it has a value, 1.5, and unknown is 0.
  EXPECT_EQ(fuel[0].stopped_unknown, 1u);
  EXPECT_EQ(fuel[0].unsolved, (std::vector<double>{50000000}));

  const auto seconds = host::distributions(runs, host::PlottedFigure::seconds);
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_LE(seconds[0].solved_spread->p90, 1e-3);
  EXPECT_EQ(seconds[0].cut_off, (std::vector<double>{8}));
  EXPECT_EQ(seconds[0].stopped, (std::vector<double>{1.5}));
  EXPECT_EQ(seconds[0].stopped_unknown, 0u);
}

TEST(PlotDistributions, ShowFuelOnlyForModulesThatCountIt) {
  const std::vector<host::BenchRun> runs = {make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
                                            make_run(0, 20, 3000, 1, true, 0, 1.0, "a")};
  const auto fuel = host::distributions(runs, host::PlottedFigure::fuel);
  ASSERT_EQ(fuel.size(), 1u);
  // Module 1 has no fuel entry at all, rather than one full of zeros.
  EXPECT_EQ(fuel[0].module_index, 0u);
  const auto seconds = host::distributions(runs, host::PlottedFigure::seconds);
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_EQ(seconds[1].module_index, 1u);
  EXPECT_DOUBLE_EQ(seconds[1].solved_spread->p50, 1.0);
}

struct Label {
  const char* name;
  friend void PrintTo(const Label& row, std::ostream* out) { *out << row.name; }
  uint64_t variables;
  // Ratio in thousandths; trailing zeros are dropped, so 4200 shows as 4.2, 3000 as 3 and 500 as
  // 0.5.
  uint32_t ratio_milli;
  const char* expected;
};

const Label labels[] = {
    {"tenths", 50, 4200, "n = 50, ratio 4.2"},
    {"whole ratio", 20, 3000, "n = 20, ratio 3"},
    {"thousandths and a million", 1000000, 4267, "n = 1,000,000, ratio 4.267"},
    {"below one", 999, 500, "n = 999, ratio 0.5"},
    {"thousands", 12345, 4000, "n = 12,345, ratio 4"},
};

class DifficultyLabels : public testing::TestWithParam<Label> {};

TEST_P(DifficultyLabels, ReadAtOnce) {
  EXPECT_EQ(host::difficulty_label(GetParam().variables, GetParam().ratio_milli), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DifficultyLabels, testing::ValuesIn(labels), satrun_test::CaseName());

struct Tick {
  const char* name;
  friend void PrintTo(const Tick& row, std::ostream* out) { *out << row.name; }
  double value;
  host::PlottedFigure figure;
  const char* expected;
};

// A decade is written as a whole number of its unit: 1e-4 s is 100 µs and 1e8 fuel is 100M. The µ
// is compared byte for byte, so the file's encoding matters.
const Tick ticks[] = {
    {"microseconds", 1e-4, host::PlottedFigure::seconds, "100 µs"},
    {"a millisecond", 1e-3, host::PlottedFigure::seconds, "1 ms"},
    {"seconds", 10, host::PlottedFigure::seconds, "10 s"},
    {"nanoseconds", 1e-8, host::PlottedFigure::seconds, "10 ns"},
    {"plain fuel", 100, host::PlottedFigure::fuel, "100"},
    {"thousand fuel", 1e3, host::PlottedFigure::fuel, "1k"},
    {"budget of a hundred million", 1e8, host::PlottedFigure::fuel, "100M"},
    {"overdraft", 1e10, host::PlottedFigure::fuel, "10G"},
};

class TickTexts : public testing::TestWithParam<Tick> {};

TEST_P(TickTexts, NameTheDecadeInItsUnit) {
  EXPECT_EQ(host::tick_text(GetParam().value, GetParam().figure), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickTexts, testing::ValuesIn(ticks), satrun_test::CaseName());

struct Span {
  const char* name;
  friend void PrintTo(const Span& row, std::ostream* out) { *out << row.name; }
  double smallest, largest;
  // Powers of ten around the values: 7e5 to 3e10 needs 1e5 to 1e11. A lone 250 lies between 1e2
  // and 1e3; exact powers are not widened.
  int low, high;
};

// The last row has smallest above largest, as when no value was found, and must still give one
// whole decade, 0 to 1.
const Span spans[] = {
    {"solved to overdrawn", 7e5, 3e10, 5, 11}, {"one value", 250, 250, 2, 3},
    {"exact decades", 1e3, 1e5, 3, 5},         {"seconds below one", 1.2e-4, 0.9, -4, 0},
    {"no positive value", INFINITY, 0, 0, 1},
};

class LogDecades : public testing::TestWithParam<Span> {};

TEST_P(LogDecades, CoverEveryValue) {
  const host::Decades decades = host::decades_spanning(GetParam().smallest, GetParam().largest);
  EXPECT_EQ(decades.low, GetParam().low);
  EXPECT_EQ(decades.high, GetParam().high);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogDecades, testing::ValuesIn(spans), satrun_test::CaseName());

}  // namespace
