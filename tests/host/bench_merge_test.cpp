// The lines of a sweep merged: lines that contradict their grid (a job
// edited to a difficulty of its own, two lines of one job that describe two
// jobs) are refused with the place named; a job run twice is reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/bench_merge.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/seed_text.h"
#include "tests/host/case_name.h"

namespace {

// A line of the grid "ab" of two jobs: seeds 0 and 1, 5 variables at ratio
// 3000, one module; `variables` changes the line's difficulty (its clause
// count with it, as an edit that knows the generator would).
std::string line(uint64_t job, uint64_t variables = 5) {
  host::BenchRun run;
  run.job.index = job;
  run.job.grid = "00000000000000ab";
  run.job.grid_jobs = 2;
  run.job.seed_hex = host::seed_to_hex(host::seed_from_integer(job));
  run.job.variables = variables;
  run.job.ratio_milli = 3000;
  run.clauses = host::generated_clause_count(variables, 3000);
  run.completed = true;
  run.report.result = "ok";
  return host::bench_run_json(run).dump() + "\n";
}

struct Merge {
  const char* name;
  friend void PrintTo(const Merge& row, std::ostream* out) { *out << row.name; }
  std::string text;
  const char* refusal;  // empty: merged
  std::size_t doubled;
};

const Merge merges[] = {
    {"whole grid", line(0) + line(1), "", 0},
    {"a job run twice", line(0) + line(1) + line(1), "", 1},
    {"a job edited to a difficulty of its own", line(0) + line(1, 6),
     "runs.jsonl:2: seed 0100000000000000..., variables 6, ratio-milli 3000, module #1 lies beyond its grid of 2 jobs",
     0},
    {"two lines of one job that differ", line(0) + line(0, 6), "runs.jsonl:2: job 0 is seed", 0},
};

class BenchMerge : public testing::TestWithParam<Merge> {};

TEST_P(BenchMerge, RefusesLinesThatContradictTheirGrid) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-merge-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "runs.jsonl").string();
  std::ofstream(path, std::ios::binary) << GetParam().text;
  const std::string refusal = GetParam().refusal;
  try {
    const host::MergedLines merged = host::merge_lines_files({path}, false);
    EXPECT_TRUE(refusal.empty()) << "merged";
    EXPECT_EQ(merged.doubled.size(), GetParam().doubled);
    EXPECT_TRUE(merged.missing.empty());
  } catch (const host::InputError& error) {
    EXPECT_FALSE(refusal.empty()) << error.what();
    EXPECT_NE(std::string(error.what()).find(refusal), std::string::npos) << error.what();
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Lines, BenchMerge, testing::ValuesIn(merges), satrun_test::CaseName());

}  // namespace
