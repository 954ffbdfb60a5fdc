// The pieces `satrun bench` is made of, apart from its child processes: the
// job grid, the lines in job order and the progress line.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "host/bench_jobs.h"
#include "host/bench_lines.h"
#include "host/dimacs_reader.h"
#include "host/progress_bar.h"
#include "host/seed_text.h"
#include "tests/host/case_name.h"

namespace {

// Expands small grids with make_bench_jobs and checks which job stands at which place, feeds
// hand-made runs to BenchLineWriter, and compares clock and progress texts with exact strings. The
// writer tests work as a pair of helpers: run_of stores a job number in the variables field, and
// written_jobs parses that field back out of the JSON lines, so both must keep using the same
// field. The writer's output goes to a string stream, which lets a test look at it between two
// calls of finish.
TEST(BenchJobs, RunEveryCombinationWithTheModulesOfOneSeedTogether) {
  const std::vector<host::BenchJob> jobs = host::make_bench_jobs({{"0..1", "7"}, "10,20", "3000,4200", 2});
  // Two variable counts, two ratios, three seeds (0, 1 and 7) and two modules give 24 jobs.
  // Modules change fastest, then seeds, ratios and variables, so the third seed starts at job 2 *
  // 2 = 4, the second ratio at 3 * 2 = 6 and the second variable count at 2 * 6 = 12.
  ASSERT_EQ(jobs.size(), 2u * 2u * 3u * 2u);
  EXPECT_EQ(jobs[0].variables, 10u);
  EXPECT_EQ(jobs[0].ratio_milli, 3000u);
  EXPECT_EQ(jobs[0].seed_index, 0u);
  EXPECT_EQ(jobs[0].seed_hex, host::seed_to_hex(host::seed_from_integer(0)));
  EXPECT_EQ(jobs[0].module_index, 0u);
  EXPECT_EQ(jobs[1].module_index, 1u);
  EXPECT_EQ(jobs[1].seed_hex, jobs[0].seed_hex);
  EXPECT_EQ(jobs[4].seed_index, 7u);
  EXPECT_EQ(jobs[6].ratio_milli, 4200u);
  EXPECT_EQ(jobs[12].variables, 20u);
  EXPECT_EQ(jobs.back().seed_index, 7u);
}

// A run finds memory as the run before it left it, so each module takes the
// first place on as many seeds as the others, and every seed still runs
// every module once, one after another.
TEST(BenchJobs, RotateWhichModuleOfASeedRunsFirst) {
  const std::vector<host::BenchJob> jobs = host::make_bench_jobs({{"0..5"}, "10", "3000", 3});
  ASSERT_EQ(jobs.size(), 18u);
  std::vector<std::size_t> first_on(3, 0);
  for (std::size_t seed = 0; seed < 6; ++seed) {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < 3; ++k) {
      const host::BenchJob& job = jobs[3 * seed + k];
      EXPECT_EQ(job.seed_index, seed);
      EXPECT_EQ(job.index, 3 * seed + k);
      order.push_back(job.module_index);
    }
    // The order is a rotation by the seed's place: seed 4 of three modules runs 1, 2, 0.
    EXPECT_EQ(order, (std::vector<std::size_t>{seed % 3, (seed + 1) % 3, (seed + 2) % 3})) << seed;
    ++first_on[order[0]];
  }
  EXPECT_EQ(first_on, (std::vector<std::size_t>{2, 2, 2}));
}

TEST(BenchJobs, KeepAHexSeedWithoutAnIndex) {
  const std::string hex(64, 'f');
  const std::vector<host::BenchJob> jobs = host::make_bench_jobs({{hex}, "5", "2000", 1});
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].seed_hex, hex);
  // Only a seed given as an integer or a range has a number to report.
  EXPECT_FALSE(jobs[0].seed_index);
}

struct BadGrid {
  const char* name;
  friend void PrintTo(const BadGrid& row, std::ostream* out) { *out << row.name; }
  host::BenchGrid grid;
  // Start of the expected error text; a row that ends after the option's name leaves the rest of
  // the wording open.
  const char* message;
};

const BadGrid bad_grids[] = {
    {"no seeds", {{}, "10", "3000", 1}, "--seeds: no seeds given"},
    {"backwards seed range", {{"5..2"}, "10", "3000", 1}, "--seeds: "},
    {"zero variables", {{"1"}, "10,0", "3000", 1}, "--variables: the generator needs at least 1 variable"},
    {"too many variables", {{"1"}, "2147483647", "3000", 1}, "--variables: "},
    {"empty ratio item", {{"1"}, "10", "3000,,4000", 1}, "--ratio-milli: "},
    {"ratio beyond 32 bits", {{"1"}, "10", "4294967296", 1}, "--ratio-milli: "},
};

class BenchJobsRefuse : public testing::TestWithParam<BadGrid> {};

TEST_P(BenchJobsRefuse, NamingTheOption) {
  try {
    host::make_bench_jobs(GetParam().grid);
    ADD_FAILURE() << "accepted";
  } catch (const host::InputError& error) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchJobsRefuse, testing::ValuesIn(bad_grids), satrun_test::CaseName());

host::BenchRun run_of(std::size_t index) {
  host::BenchRun run;
  run.job.variables = index;
  run.completed = true;
  run.report.result = "ok";
  return run;
}

// Parsing throws on a line that is not whole JSON, so lines mixed up by several writers would fail
// here too.
std::vector<uint64_t> written_jobs(const std::string& text) {
  std::vector<uint64_t> jobs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    jobs.push_back(nlohmann::json::parse(line).at("variables").get<uint64_t>());
  return jobs;
}

TEST(BenchLines, ComeOutInJobOrderWhateverOrderRunsFinish) {
  std::ostringstream out;
  host::BenchLineWriter lines(out, 4);
  // The return value counts finished runs, not written lines: job 2 is counted but held back until
  // jobs 0 and 1 are in.
  EXPECT_EQ(lines.finish(2, run_of(2)), 1u);
  EXPECT_EQ(out.str(), "");
  lines.finish(0, run_of(0));
  EXPECT_EQ(written_jobs(out.str()), (std::vector<uint64_t>{0}));
  // Job 1 fills the gap, so its own line and the held line of job 2 come out together.
  lines.finish(1, run_of(1));
  EXPECT_EQ(written_jobs(out.str()), (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(lines.finish(3, run_of(3)), 4u);
  EXPECT_EQ(written_jobs(out.str()), (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(lines.take_runs().size(), 4u);
}

TEST(BenchLines, SkipAStoppedRunAndWriteTheRestAfterAnInterruption) {
  std::ostringstream out;
  host::BenchLineWriter lines(out, 4);
  lines.finish(0, run_of(0));
  lines.finish(1, std::nullopt);  // stopped by the interruption
  // Job 3 waits for job 2, which never reports, so only write_rest can bring its line out.
  lines.finish(3, run_of(3));     // job 2 never started
  EXPECT_EQ(written_jobs(out.str()), (std::vector<uint64_t>{0}));
  lines.write_rest();
  EXPECT_EQ(written_jobs(out.str()), (std::vector<uint64_t>{0, 3}));
  EXPECT_EQ(lines.take_runs().size(), 2u);
}

TEST(BenchLines, HoldTheOrderUnderSeveralWriters) {
  constexpr std::size_t jobs = 400;
  std::ostringstream out;
  host::BenchLineWriter lines(out, jobs);
  std::vector<std::thread> threads;
  // Each thread finishes the jobs of its residue, from the last down.
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&lines, t] {
      // Thread 1 finishes 397, 393, down to 1. Job 0 comes last in its thread, so lines pile up
      // behind it. The index is unsigned, so the loop has to break below 4 before the subtraction
      // wraps.
      for (std::size_t i = jobs - 4 + t;; i -= 4) {
        lines.finish(i, run_of(i));
        if (i < 4) break;
      }
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<uint64_t> written = written_jobs(out.str());
  ASSERT_EQ(written.size(), jobs);
  for (std::size_t i = 0; i < jobs; ++i) EXPECT_EQ(written[i], i);
}

TEST(BenchLines, NoticeAStreamThatRefusesAWrite) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  host::BenchLineWriter lines(out, 2);
  // A stream that is already bad does not count as lost until a line has been written to it.
  EXPECT_FALSE(lines.lost());
  lines.finish(0, run_of(0));
  EXPECT_TRUE(lines.lost());
}

struct Clock {
  const char* name;
  friend void PrintTo(const Clock& row, std::ostream* out) { *out << row.name; }
  double seconds;
  const char* expected;
};

// 59.5 rounds up to 60 seconds and carries into the minutes; 754 is 12 * 60 + 34.
const Clock clocks[] = {
    {"nothing", 0, "0:00"},    {"rounds to the second", 59.5, "1:00"},
    {"minutes", 754, "12:34"}, {"hours", 3 * 3600 + 62, "3:01:02"},
    {"unknown", NAN, "--:--"}, {"negative", -1, "--:--"},
};

class ClockTexts : public testing::TestWithParam<Clock> {};

TEST_P(ClockTexts, ReadLikeAClock) { EXPECT_EQ(host::clock_text(GetParam().seconds), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, ClockTexts, testing::ValuesIn(clocks), satrun_test::CaseName());

TEST(ProgressLine, GivesDoneRateAndTimeLeft) {
  // 25 runs in 10 seconds are 2.5 a second, so the other 75 need 30 seconds. A quarter of the 30
  // cells is 7.5, drawn as 7.
  EXPECT_EQ(host::progress_line(25, 100, 10), "[#######-----------------------] 25/100  2.5 runs/s  0:30 left ");
  // With no time passed and no run done there is no rate to divide by, so the time left stays
  // unknown.
  EXPECT_EQ(host::progress_line(0, 100, 0), "[------------------------------] 0/100  0.0 runs/s  --:-- left ");
  EXPECT_EQ(host::progress_line(3, 3, 1), "[##############################] 3/3  3.0 runs/s  0:00 left ");
}

}  // namespace
