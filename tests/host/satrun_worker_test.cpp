// `satrun bench` runs each job in a process forked from a run worker, one
// worker per bench thread: the same lines as a `satrun solve` process per
// run, every run in a fresh child of its worker, and nothing left running
// when the worker or the bench dies.
#include <gtest/gtest.h>

#include <sched.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::run_satrun;
using satrun_test::Scratch;

std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  for (const std::string& line : satrun_test::lines_of(text)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The figures that move with the clock, the kernel or the run's own
// process (host/README.md names them).
nlohmann::json comparable(nlohmann::json line) {
  for (const char* field : {"seconds", "processor_seconds", "peak_resident_bytes", "process_keys", "fuel_used",
                            "fuel_committed", "fuel_remaining", "runtime_signature", "module_output"})
    line.erase(field);
  // Where a budget runs out moves with the fuel, and so do the memory
  // counters at that moment.
  if (line["fuel_exhausted"] == true)
    for (const char* field : {"curr_memory_usage", "total_memory_usage", "max_memory_usage"}) line.erase(field);
  return line;
}

struct SameLines {
  const char* name;
  friend void PrintTo(const SameLines& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> options;
};

// Solved and unsolved runs, budgets that run out, and every way a run ends.
const SameLines same_lines_cases[] = {
    {"solved and exhausted runs",
     {"--seeds", "0..5", "--variables", "30,40", "--ratio-milli", "3000,4500", "--fuel", "200000", "--module",
      METERED_MODULE_PATH}},
    {"two modules paired",
     {"--seeds", "0..2", "--variables", "20", "--ratio-milli", "3000", "--module", METERED_MODULE_PATH,
      UNMETERED_MODULE_PATH}},
    {"fuel exhaustion, a crash and a quit",
     {"--seeds", "0..1", "--variables", "5", "--ratio-milli", "2000", "--module", EXHAUSTING_MODULE_PATH,
      CRASHING_MODULE_PATH, QUITTING_MODULE_PATH}},
    {"time limit",
     {"--seeds", "0", "--variables", "5", "--ratio-milli", "2000", "--time-limit", "0.1", "--module",
      LOOPING_MODULE_PATH}},
    {"the module's own budget",
     {"--seeds", "0..1", "--variables", "5", "--ratio-milli", "2000", "--fuel", "module", "--module",
      EXHAUSTING_MODULE_PATH}},
};

class SatrunWorkerSameLines : public testing::TestWithParam<SameLines> {};

TEST_P(SatrunWorkerSameLines, AsARunProcessPerJob) {
  std::vector<std::string> arguments = {"bench", "-q", "--threads", "2"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const Finished forked = run_satrun(arguments);
  arguments.push_back("--exec-per-run");
  const Finished execed = run_satrun(arguments);
  EXPECT_EQ(forked.status, execed.status) << forked.err << execed.err;
  const auto forked_lines = json_lines(forked.out), execed_lines = json_lines(execed.out);
  ASSERT_EQ(forked_lines.size(), execed_lines.size());
  ASSERT_FALSE(forked_lines.empty());
  for (std::size_t i = 0; i < forked_lines.size(); ++i)
    EXPECT_EQ(comparable(forked_lines[i]), comparable(execed_lines[i])) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(Grids, SatrunWorkerSameLines, testing::ValuesIn(same_lines_cases), satrun_test::CaseName());

// The keys a line records are the ones its run's process read: a worker's
// runs replay (as satrun solve processes) to the same fuel and signature.
TEST(SatrunWorker, RunsReadTheKeysTheirLinesRecord) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  const Finished bench = run_satrun({"bench", "-q", "--seeds", "0..3", "--variables", "40", "--ratio-milli", "4000",
                                     "--fuel", "5000000", "--module", METERED_MODULE_PATH, "--output", output});
  ASSERT_EQ(bench.status, 0) << bench.err;
  const Finished replay = run_satrun({"replay", output});
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  EXPECT_NE(replay.out.find("4 runs: 4 identical"), std::string::npos) << replay.out << replay.err;
}

// The parent of each run the looping stand-in announces, while it runs.
std::map<pid_t, pid_t> watch_parents(const Scratch& scratch, std::size_t runs) {
  std::map<pid_t, pid_t> parents;
  satrun_test::eventually([&] {
    for (pid_t run : satrun_test::started_runs(scratch))
      if (!parents.count(run)) parents[run] = satrun_test::parent_of(run);
    return parents.size() >= runs;
  });
  return parents;
}

// One thread, three jobs: one worker forks all three runs and is a child of
// the bench.
TEST(SatrunWorker, ForksEveryRunOfItsThreadFromOneProcess) {
  Scratch scratch;
  std::map<pid_t, pid_t> parents;
  std::thread watcher([&] { parents = watch_parents(scratch, 3); });
  const Finished run = run_satrun({"bench", "-q", "--seeds", "0..2", "--variables", "5", "--ratio-milli", "2000",
                                   "--time-limit", "0.3", "--module", LOOPING_MODULE_PATH},
                                  "", {satrun_test::started_environment(scratch)});
  watcher.join();
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(parents.size(), 3u);
  std::set<pid_t> workers;
  for (const auto& [child, parent] : parents) workers.insert(parent);
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_EQ(json_lines(run.out).size(), 3u);
}

// A worker killed during a run takes the run with it; that job's line says
// how it ended, and the next job gets a new worker.
TEST(SatrunWorker, KilledTakesItsRunAndTheBenchGoesOnWithAnother) {
  Scratch scratch;
  std::vector<pid_t> first;
  const Finished run =
      satrun_test::run_satrun_interrupted({"bench", "-q", "--seeds", "0..1", "--variables", "5", "--ratio-milli",
                                           "2000", "--time-limit", "1", "--module", LOOPING_MODULE_PATH},
                                          scratch, 1, SIGKILL, [&](pid_t module_run) {
                                            first.push_back(module_run);
                                            return satrun_test::parent_of(module_run);
                                          });
  EXPECT_EQ(run.status, 1) << run.err;
  const auto lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["completed"], false);
  EXPECT_NE(lines[0]["result"].get<std::string>().find("SIGKILL"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1]["result"], "time limit");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(first[0]); }));
  EXPECT_EQ(satrun_test::started_runs(scratch).size(), 2u);
}

// A bench killed outright leaves neither its worker nor the worker's run.
TEST(SatrunWorker, DiesWithTheBenchAndTakesItsRun) {
  Scratch scratch;
  pid_t worker = -1, module_run = -1;
  const Finished run = satrun_test::run_satrun_interrupted(
      {"bench", "-q", "--seeds", "0", "--variables", "5", "--ratio-milli", "2000", "--module", LOOPING_MODULE_PATH},
      scratch, 1, SIGKILL, [&](pid_t started) {
        module_run = started;
        worker = satrun_test::parent_of(started);
        return satrun_test::parent_of(worker);
      });
  EXPECT_EQ(run.status, -1);
  ASSERT_GT(worker, 0);
  EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(worker); }));
  EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(module_run); }));
}

// The worker starts under SATRUN_BENCH_LAUNCHER, so its runs do too: here a
// launcher that keeps them to one processor.
TEST(SatrunWorker, StartsUnderTheLauncher) {
  if (*SATRUN_LAUNCHER) GTEST_SKIP() << "the emulator is the launcher here";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int processor = 0;
  while (!CPU_ISSET(processor, &allowed)) ++processor;
  Scratch scratch;
  const Finished run = run_satrun(
      {"bench", "-q", "--seeds", "0..1", "--variables", "5", "--ratio-milli", "2000", "--time-limit", "0.1", "--module",
       LOOPING_MODULE_PATH},
      "", {satrun_test::started_environment(scratch), "SATRUN_BENCH_LAUNCHER=taskset -c " + std::to_string(processor)});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<pid_t> runs = satrun_test::started_runs(scratch);
  ASSERT_EQ(runs.size(), 2u);
  for (pid_t module_run : runs)
    EXPECT_EQ(satrun_test::slurp(scratch.path(std::to_string(module_run))), "5 " + std::to_string(processor));
}

}  // namespace
