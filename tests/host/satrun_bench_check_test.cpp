// `satrun bench --check`: every option parsed and every module opened, the
// grid told by its size and digest, and nothing run or written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::run_satrun;
using satrun_test::Scratch;

// Compares the check with a real bench of the same grid, so no digest is written down here. Three
// seeds (0, 1 and 2), two variable counts, one ratio and one module make 3 x 2 x 1 x 1 = 6 jobs,
// the number the check must print beside the digest.
TEST(SatrunBenchCheck, TellsTheGridTheLinesWouldCarryAndRunsNothing) {
  Scratch scratch;
  const std::vector<std::string> grid = {
      "bench",        "--seeds", "0..2",     "--variables",      "5,6", "--ratio-milli", "2000",
      "--time-limit", "0.1",     "--module", LOOPING_MODULE_PATH};
  std::vector<std::string> check = grid;
  // These arguments go to the check and not to the real bench below, yet both must tell the same
  // digest, so neither --check nor --output may count towards it.
  check.insert(check.end(), {"--check", "--output", scratch.path("runs.jsonl")});
  const Finished checked = run_satrun(check, "", {satrun_test::started_environment(scratch)});
  ASSERT_EQ(checked.status, 0) << checked.err;
  EXPECT_TRUE(satrun_test::started_runs(scratch).empty());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("runs.jsonl")));
  const Finished ran = run_satrun(grid);
  ASSERT_EQ(ran.status, 0) << ran.err;
  // Any line of the real bench would do, as the digest belongs to the grid and not to a job.
  const nlohmann::json line = nlohmann::json::parse(satrun_test::lines_of(ran.out).front());
  EXPECT_NE(checked.out.find("grid " + line["grid"].get<std::string>() + ", 6 jobs"), std::string::npos) << checked.out;
}

struct RefusedCheck {
  const char* name;
  friend void PrintTo(const RefusedCheck& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  const char* message;
};

// The mistakes that used to surface only in every task of a sweep.
const RefusedCheck refused_checks[] = {
    {"a mistyped option", {"--variabls", "5"}, "unknown option '--variabls' (did you mean '--variables'?)"},
    {"a module that is not there", {"--variables", "5", "--module", "no-such-module.so"}, "no-such-module.so"},
    {"a bad seed term", {"--variables", "5", "--seeds", "3..1"}, "--seeds"},
};

class SatrunBenchCheckRefused : public testing::TestWithParam<RefusedCheck> {};

TEST_P(SatrunBenchCheckRefused, WithStatusTwo) {
  std::vector<std::string> arguments = {"bench", "--check", "--ratio-milli", "2000"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // A row that brings its own --seeds, such as "3..1", keeps it alone; the others get a valid one,
  // so a missing seed option cannot be what is refused.
  if (std::find(arguments.begin(), arguments.end(), "--seeds") == arguments.end())
    arguments.insert(arguments.end(), {"--seeds", "0"});
  const Finished checked = run_satrun(arguments);
  EXPECT_EQ(checked.status, 2) << checked.out;
  EXPECT_NE(checked.err.find(GetParam().message), std::string::npos) << checked.err;
}

// An --output file of another grid is refused by the check as by the bench,
// and left as it was.
TEST(SatrunBenchCheck, RefusesAnOutputFileItCouldNotResume) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  // The file starts with the finished line of a one-seed grid. The check then asks for seeds 0..1:
  // job 0 would be the same run, but the grid is another, and that is enough to refuse.
  ASSERT_EQ(run_satrun({"bench", "-q", "--seeds", "0", "--variables", "5", "--ratio-milli", "2000", "--module",
                        EXHAUSTING_MODULE_PATH, "--output", output})
                .status,
            0);
  const std::string before = satrun_test::slurp(output);
  const Finished checked = run_satrun({"bench", "--check", "--seeds", "0..1", "--variables", "5", "--ratio-milli",
                                       "2000", "--module", EXHAUSTING_MODULE_PATH, "--output", output});
  EXPECT_EQ(checked.status, 2) << checked.out;
  EXPECT_NE(checked.err.find(output), std::string::npos) << checked.err;
  EXPECT_EQ(satrun_test::slurp(output), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SatrunBenchCheckRefused, testing::ValuesIn(refused_checks), satrun_test::CaseName());

}  // namespace
