// `satrun summary` of an incomplete sweep's folder names the tasks that own
// the missing jobs and the command that runs them again.
#include <gtest/gtest.h>

#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::run_satrun;
using satrun_test::Scratch;

const std::vector<std::string> grid = {"--seeds",       "0..3", "--variables", "5",
                                       "--ratio-milli", "2000", "--module",    EXHAUSTING_MODULE_PATH};

// The shards of a 3-task sweep in `dir`, as slurm-sweep.sh lays them out;
// only the tasks in `ran` have run.
void run_sweep_tasks(const std::string& dir, const std::vector<int>& ran) {
  std::filesystem::create_directories(dir);
  std::string definition;
  for (const std::string& word : {std::string(SATRUN_PATH), std::string("3"), dir}) definition += word + '\0';
  for (const std::string& word : grid) definition += word + '\0';
  std::ofstream(dir + "/sweep.args", std::ios::binary) << definition;
  for (int task : ran) {
    std::vector<std::string> bench = {"bench",    "-q",
                                      "--shard",  std::to_string(task) + "/3",
                                      "--output", dir + "/shard-" + std::to_string(task) + ".jsonl"};
    bench.insert(bench.end(), grid.begin(), grid.end());
    ASSERT_EQ(run_satrun(bench).status, 0);
  }
}

TEST(SatrunSweepSummary, NamesTheTasksOfTheMissingJobsAndHowToRunThemAgain) {
  Scratch scratch;
  const std::string dir = scratch.path("sweep");
  run_sweep_tasks(dir, {1});
  const Finished summary = run_satrun({"summary", "--input", dir + "/shard-1.jsonl"});
  EXPECT_EQ(summary.status, 1) << summary.err;
  // Jobs 0, 2 and 3 of 4 are missing: tasks 0 and 2 own them.
  EXPECT_NE(summary.err.find("3 of its 4 jobs have no line: 0, 2..3"), std::string::npos) << summary.err;
  EXPECT_NE(summary.err.find("belong to tasks 0, 2 of the 3 of the sweep in " + dir), std::string::npos) << summary.err;
  EXPECT_NE(summary.err.find("scripts/slurm-sweep.sh resubmit --dir " + dir + " --tasks 0,2\n"), std::string::npos)
      << summary.err;
}

TEST(SatrunSweepSummary, SaysNothingOfTasksForFilesOutsideASweepFolder) {
  Scratch scratch;
  const std::string dir = scratch.path("sweep");
  run_sweep_tasks(dir, {1});
  std::filesystem::copy_file(dir + "/shard-1.jsonl", scratch.path("loose.jsonl"));
  const Finished summary = run_satrun({"summary", "--input", scratch.path("loose.jsonl")});
  EXPECT_EQ(summary.status, 1) << summary.err;
  EXPECT_NE(summary.err.find("have no line"), std::string::npos) << summary.err;
  EXPECT_EQ(summary.err.find("resubmit"), std::string::npos) << summary.err;
}

}  // namespace
