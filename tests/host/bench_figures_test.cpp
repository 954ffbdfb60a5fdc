#include <gtest/gtest.h>

#include <sstream>

#include "host/bench_plot.h"
#include "host/bench_summary.h"
#include "host/run_report.h"
#include "host/seed_text.h"
#include "tests/host/case_name.h"

namespace {

struct Quantile {
  const char* name;
  friend void PrintTo(const Quantile& row, std::ostream* out) { *out << row.name; }
  std::vector<double> values;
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
      make_run(0, 20, 3000, 0, true, 100, 1.0, "a"),  make_run(1, 20, 3000, 0, false, 1000, 3.0, "b"),
      make_run(0, 20, 4000, 0, true, 300, 2.0, "c"),  make_run(0, 10, 4000, 0, true, 50, 0.5, "d"),
  };
  const auto groups = host::summarise(runs);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].variables, 10u);
  EXPECT_EQ(groups[1].ratio_milli, 3000u);
  EXPECT_EQ(groups[1].runs, 2u);
  EXPECT_EQ(groups[1].solved, 1u);
  EXPECT_DOUBLE_EQ(groups[1].solve_rate(), 0.5);
  EXPECT_DOUBLE_EQ(groups[1].fuel_median, 550);
  EXPECT_DOUBLE_EQ(groups[1].seconds_median, 2.0);
}

TEST(BenchSummary, PairsRunsOfTheSameJobAcrossModules) {
  const std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 2.0, "a"), make_run(0, 20, 3000, 1, true, 0, 1.0, "a"),
      make_run(1, 20, 3000, 0, true, 200, 4.0, "b"), make_run(1, 20, 3000, 1, false, 50, 1.0, ""),
  };
  const auto pairs = host::pair_up(runs);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].pairs, 2u);
  EXPECT_EQ(pairs[0].same_outcome, 1u);
  EXPECT_EQ(pairs[0].same_solution, 1u);
  EXPECT_DOUBLE_EQ(pairs[0].seconds_ratio_median, 0.375);
  EXPECT_DOUBLE_EQ(pairs[0].seconds_ratio_total, 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(pairs[0].fuel_ratio_median, 0.125);
}

TEST(BenchSummary, GivesNoFuelRatioForAModuleThatCountsNoFuel) {
  const std::vector<host::BenchRun> runs = {make_run(0, 20, 3000, 0, true, 100, 2.0, "a"),
                                            make_run(0, 20, 3000, 1, true, 0, 1.0, "a")};
  EXPECT_LT(host::pair_up(runs).at(0).fuel_ratio_median, 0);
}

TEST(BenchRunLine, ReadsBackWhatItWrites) {
  host::BenchRun run = make_run(7, 20, 4267, 1, true, 123, 0.25, "00ff");
  run.report.fuel_exhausted = true;
  run.exit_status = 87;
  run.report.runtime_signature = UINT64_MAX;
  run.report.max_memory_usage = 4096;
  const host::BenchRun back = host::bench_run_from_json(nlohmann::json::parse(host::bench_run_json(run).dump()), "l");
  EXPECT_EQ(host::bench_run_json(back), host::bench_run_json(run));
}

TEST(SolutionDigest, TellsApartListsWithTheSameDigits) {
  EXPECT_EQ(host::solution_digest({1, 23}), host::solution_digest({1, 23}));
  EXPECT_NE(host::solution_digest({1, 23}), host::solution_digest({12, 3}));
  EXPECT_NE(host::solution_digest({}), host::solution_digest({1}));
}

TEST(CompetitionOutput, SplitsValueLinesAndEndsWithZero) {
  host::RunReport report;
  report.succeeded = report.solved = true;
  report.result = "ok";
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
  ASSERT_EQ(literals.size(), values.size() + 1);
  EXPECT_EQ(literals.back(), 0);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(literals[i], values[i] ? static_cast<long>(i + 1) : -static_cast<long>(i + 1));
}

TEST(BenchPlot, DrawsOneLinePerVariableCountAndModule) {
  const std::vector<host::BenchRun> runs = {
      make_run(0, 20, 3000, 0, true, 100, 1.0, "a"), make_run(0, 20, 4000, 0, false, 1000, 1.0, ""),
      make_run(0, 40, 3000, 0, true, 400, 1.0, "b"), make_run(0, 40, 4000, 0, true, 800, 1.0, "c"),
  };
  const std::string svg = host::plot_svg(runs);
  auto count = [&svg](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(svg.rfind("<svg", 200), svg.find("<svg"));
  EXPECT_EQ(count("<path "), 2u);
  EXPECT_EQ(count(">20 variables<"), 1u);
  EXPECT_EQ(count(">40 variables<"), 1u);
  EXPECT_EQ(count("Solve rate against clause ratio"), 1u);
  EXPECT_EQ(count("Fuel used per run"), 1u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
