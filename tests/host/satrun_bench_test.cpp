// `satrun bench` and `satrun plot` on a tiny grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"

#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::lines_of;
using satrun_test::run_satrun;
using satrun_test::Scratch;

// A line that is not JSON makes the parse throw, which fails the calling test, so callers need no
// check of their own that the lines are well formed.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  for (const std::string& line : lines_of(text)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The fuel of one small run is far below this, so every run can finish.
const std::string ample_fuel = "2000000000";

TEST(SatrunBench, WritesOneLinePerRunAndASummaryPerDifficulty) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  const Finished run = run_satrun({"bench", "--seeds", "0..2", "--variables", "10,20", "--ratio-milli", "3000",
                                   "--fuel", ample_fuel, "--module", METERED_MODULE_PATH, "--output", output});
  const std::string text = satrun_test::slurp(output);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = json_lines(text);
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json& line = lines[i];
    EXPECT_EQ(line["variables"], i < 3 ? 10 : 20);
    EXPECT_EQ(line["ratio_milli"], 3000);
    EXPECT_EQ(line["seed_index"], i % 3);
    EXPECT_EQ(line["seed"].get<std::string>().substr(0, 2), "0" + std::to_string(i % 3));
    EXPECT_EQ(line["module"], METERED_MODULE_PATH);
    EXPECT_EQ(line["result"], "ok");
    EXPECT_EQ(line["fuel_budget"], std::stoll(ample_fuel));
    for (const char* field : {"solved", "fuel_used", "seconds", "max_memory_usage", "module_target", "host_build"})
      EXPECT_TRUE(line.contains(field)) << field;
  }
  // With --output the lines go to the file and standard output is left to the summary: a heading,
  // then a row for 10 and a row for 20 variables, each over 3 runs.
  const auto summary = lines_of(run.out);
  ASSERT_GE(summary.size(), 3u) << run.out;
  EXPECT_EQ(summary[0].find("variables"), 0u);
  EXPECT_EQ(summary[1].find("10 "), 0u);
  EXPECT_EQ(summary[2].find("20 "), 0u);
  EXPECT_NE(summary[1].find(" 3 "), std::string::npos);  // the runs column
}

// Four seeds, two sizes and two modules give 16 lines. The same bench runs on one thread and on
// three, and the lines must come out in the same order with the same outcomes, so the order in
// which threads finish may not show in the output.
TEST(SatrunBench, PairsTwoModulesAndRepeatsItself) {
  Scratch scratch;
  auto bench = [&](const std::string& threads) {
    return run_satrun({"bench", "--seeds", "0..3", "--variables", "10,20", "--ratio-milli", "3000", "--fuel",
                       ample_fuel, "--threads", threads, "--module", METERED_MODULE_PATH, UNMETERED_MODULE_PATH});
  };
  const Finished first = bench("1");
  ASSERT_EQ(first.status, 0) << first.err;
  const Finished second = bench("3");
  ASSERT_EQ(second.status, 0) << second.err;
  // Without --output the lines go to standard output, the summary to
  // standard error.
  EXPECT_NE(first.err.find("paired runs"), std::string::npos) << first.err;
  const auto a = json_lines(first.out), b = json_lines(second.out);
  ASSERT_EQ(a.size(), 16u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The modules take turns at running first on a seed.
    EXPECT_EQ(a[i]["module_index"], (i / 2 + i) % 2);
    // Fields such as the seconds are left out on purpose, since they differ between two runs of
    // the same job.
    for (const char* field : {"seed", "variables", "ratio_milli", "module", "solved", "solution_digest"})
      EXPECT_EQ(a[i][field], b[i][field]) << i << " " << field;
    // The metered and the unmetered build take the same decisions.
    if (i % 2 == 1) EXPECT_EQ(a[i]["solution_digest"], a[i - 1]["solution_digest"]) << i;
  }
}

// A grid of quick runs: the module solves every instance, the stand-in
// beside it exhausts its budget at once.
const std::vector<std::string> small_grid = {"--seeds",
                                             "0..2",
                                             "--variables",
                                             "10,20",
                                             "--ratio-milli",
                                             "3000",
                                             "--fuel",
                                             ample_fuel,
                                             "--module",
                                             METERED_MODULE_PATH,
                                             EXHAUSTING_MODULE_PATH,
                                             "-q"};

// The grid may end in the values of --module, which takes several, so `more` has to begin with an
// option name; a bare value there would be read as one more module. The grid itself is copied, so
// the shared constants stay as they are.
std::vector<std::string> bench_of(const std::vector<std::string>& grid, const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"bench"};
  arguments.insert(arguments.end(), grid.begin(), grid.end());
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The figures of a line that two runs of the same job share; the others
// depend on the clock, the kernel or the process's hash keys.
void expect_same_run(const nlohmann::json& a, const nlohmann::json& b) {
  // Both lines are const, and nlohmann's const operator[] needs the key to exist, so a field
  // belongs in this list only if the lines of every caller carry it. A figure that can change
  // between two runs of one job, such as the seconds, has to stay out.
  for (const char* field : {"grid", "job", "grid_jobs", "seed", "variables", "ratio_milli", "module_index", "module",
                            "result", "solved", "fuel_exhausted", "saves", "solution_digest", "max_memory_usage"})
    EXPECT_EQ(a[field], b[field]) << a["job"] << " " << field;
}

// Benches the 12 jobs (3 seeds x 2 sizes x 2 modules) whole, then as three shards, and joins the
// shards with `summary --lines`. Both the single shards and the joined file are compared with the
// whole bench, job by job, so a job lost, doubled or moved at either step is noticed.
TEST(SatrunBench, ShardsHoldTheWholeGridBetweenThem) {
  const Finished whole = run_satrun(bench_of(small_grid, {}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto lines = json_lines(whole.out);
  ASSERT_EQ(lines.size(), 12u);
  std::set<std::string> outcomes;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    EXPECT_EQ(lines[j]["job"], j);
    EXPECT_EQ(lines[j]["grid_jobs"], 12);
    EXPECT_EQ(lines[j]["grid"], lines[0]["grid"]);
    // Collects the distinct outcomes. If all runs ended alike, the comparisons further down could
    // not tell one job's result from another's.
    outcomes.insert(lines[j]["result"].get<std::string>() + (lines[j]["solved"] ? " solved" : ""));
  }
  EXPECT_GE(outcomes.size(), 2u) << "the grid should hold solved and unsolved runs";
  Scratch scratch;
  // --input stands last because the shard files are appended behind it as the loop makes them.
  std::vector<std::string> merge = {"summary", "--lines", scratch.path("merged.jsonl"), "--input"};
  for (int index = 0; index < 3; ++index) {
    const std::string output = scratch.path("shard" + std::to_string(index) + ".jsonl");
    const Finished shard = run_satrun(
        bench_of(small_grid, {"--shard", std::to_string(index) + "/3", "--threads", "2", "--output", output}));
    ASSERT_EQ(shard.status, 0) << shard.err;
    const auto shard_lines = json_lines(satrun_test::slurp(output));
    ASSERT_EQ(shard_lines.size(), 4u);
    for (std::size_t k = 0; k < shard_lines.size(); ++k) {
      ASSERT_EQ(shard_lines[k]["job"], index + 3 * k);
      expect_same_run(shard_lines[k], lines[index + 3 * k]);
    }
    merge.push_back(output);
  }
  const Finished merged = run_satrun(merge);
  ASSERT_EQ(merged.status, 0) << merged.err;
  const auto merged_lines = json_lines(satrun_test::slurp(scratch.path("merged.jsonl")));
  ASSERT_EQ(merged_lines.size(), lines.size());
  for (std::size_t j = 0; j < lines.size(); ++j) expect_same_run(merged_lines[j], lines[j]);
}

// The array's task ids run from 10 to 14, so task 12 is index 12 - 10 = 2 of 5. Of jobs 0 to 11
// that shard holds 2 and 7; the next would be 12, past the end. Starting the ids at 10 shows that
// the minimum is subtracted and the id not used as the index.
TEST(SatrunBench, TakesItsShardFromTheSlurmArray) {
  const Finished shard = run_satrun(
      bench_of(small_grid, {"--shard", "slurm"}), "",
      {"SLURM_ARRAY_TASK_ID=12", "SLURM_ARRAY_TASK_MIN=10", "SLURM_ARRAY_TASK_MAX=14", "SLURM_ARRAY_TASK_COUNT=5"});
  ASSERT_EQ(shard.status, 0) << shard.err;
  const auto lines = json_lines(shard.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["job"], 2);
  EXPECT_EQ(lines[1]["job"], 7);
}

// PrintTo gives googletest the row's name to print in a failure in place of the raw bytes of the
// struct. An entry of `environment` is either NAME=value or "-u" followed by a name, which takes
// that variable away, so a row behaves the same when the tests themselves run inside a Slurm job.
struct BadShardOption {
  const char* name;
  friend void PrintTo(const BadShardOption& row, std::ostream* out) { *out << row.name; }
  std::string shard;
  std::vector<std::string> environment;
  const char* message;
};

// "3/3" is the first index out of range, since the shards of N are numbered 0 to N - 1. The last
// row sets a usable id and minimum and removes the maximum and the step, which leaves the
// malformed count as the thing to complain about.
const BadShardOption bad_shard_options[] = {
    {"index past the count", "3/3", {}, "satrun: --shard: the shard index I of I/N must be below N"},
    {"not a fraction", "half", {}, "satrun: --shard: expected I/N"},
    {"slurm outside an array",
     "slurm",
     {"-u", "SLURM_ARRAY_TASK_ID"},
     "satrun: --shard: SLURM_ARRAY_TASK_ID is not set"},
    {"slurm with a bad count",
     "slurm",
     {"-u", "SLURM_ARRAY_TASK_MAX", "-u", "SLURM_ARRAY_TASK_STEP", "SLURM_ARRAY_TASK_ID=1", "SLURM_ARRAY_TASK_MIN=0",
      "SLURM_ARRAY_TASK_COUNT=two"},
     "satrun: --shard: SLURM_ARRAY_TASK_COUNT is not an integer: 'two'"},
};

class SatrunBenchShardRefused : public testing::TestWithParam<BadShardOption> {};

// Without --output the run lines would go to standard output, so its being empty shows that no job
// got as far as a line.
TEST_P(SatrunBenchShardRefused, BeforeAnyRun) {
  const Finished run = run_satrun(bench_of(small_grid, {"--shard", GetParam().shard}), "", GetParam().environment);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, SatrunBenchShardRefused, testing::ValuesIn(bad_shard_options), satrun_test::CaseName());

// ---- Resuming into a file that holds lines already ------------------------

const std::vector<std::string> resume_grid = {"--seeds", "0..2",   "--variables", "10,20", "--ratio-milli",
                                              "3000",    "--fuel", ample_fuel,    "-q"};

// The lines of one fresh bench of resume_grid, shared by the cases below.
class SatrunBenchResume : public testing::Test {
 protected:
  // Googletest calls this once for each suite built on the fixture, so the derived suite of
  // refused files gets a fresh bench of its own. The scratch folder goes when this function
  // returns, hence the lines are kept in memory. They exist between this call and
  // TearDownTestSuite, and fresh() may be used only then.
  static void SetUpTestSuite() {
    Scratch scratch;
    const Finished fresh = run_satrun(bench_of(resume_grid, {"--output", scratch.path("fresh.jsonl")}));
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    fresh_lines_ = new std::vector<std::string>(lines_of(satrun_test::slurp(scratch.path("fresh.jsonl"))));
    ASSERT_EQ(fresh_lines_->size(), 6u);
  }
  static void TearDownTestSuite() {
    delete fresh_lines_;
    // The pointer is static and shared with the derived suite, whose setup fills it again after
    // this.
    fresh_lines_ = nullptr;
  }
  static const std::vector<std::string>& fresh() { return *fresh_lines_; }
  // Ends each line with a newline, so whatever a test appends to the result reads as a last line
  // that was cut short.
  static std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

 private:
  static std::vector<std::string>* fresh_lines_;
};

std::vector<std::string>* SatrunBenchResume::fresh_lines_ = nullptr;

// Five whole lines and half of the sixth, without a newline, are what a bench stopped in the
// middle of a write leaves. The resumed bench must drop the half line, run job 5 again and keep
// the other five byte for byte.
TEST_F(SatrunBenchResume, RunsAgainTheJobWhoseLineWasCutShortAndNoOther) {
  Scratch scratch;
  std::vector<std::string> kept(fresh().begin(), fresh().begin() + 5);
  const std::string output = scratch.file("runs.jsonl", joined(kept) + fresh()[5].substr(0, fresh()[5].size() / 2));
  const Finished resumed = run_satrun(bench_of(resume_grid, {"--output", output, "--threads", "2"}));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const std::vector<std::string> lines = lines_of(satrun_test::slurp(output));
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(lines[j], fresh()[j]) << j;  // untouched
  const nlohmann::json rerun = nlohmann::json::parse(lines[5]), first = nlohmann::json::parse(fresh()[5]);
  expect_same_run(rerun, first);
  // The outcome of a rerun equals the first, so the measured time is what tells a new run from a
  // line that was merely restored.
  EXPECT_NE(rerun["seconds"], first["seconds"]) << "job 5 should have run again";
}

TEST_F(SatrunBenchResume, FillsTheGapsOfItsShardAndEndsInJobOrder) {
  Scratch scratch;
  // Shard 1/2 holds jobs 1, 3 and 5; job 3 is there, out of order behind 5.
  const std::string output = scratch.file("runs.jsonl", joined({fresh()[5], fresh()[3]}));
  const Finished resumed = run_satrun(bench_of(resume_grid, {"--output", output, "--shard", "1/2"}));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const std::vector<std::string> lines = lines_of(satrun_test::slurp(output));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], fresh()[3]);
  EXPECT_EQ(lines[2], fresh()[5]);
  expect_same_run(nlohmann::json::parse(lines[0]), nlohmann::json::parse(fresh()[1]));
}

// The summary has to be built from the lines already in the file, as no run of this process can
// supply it. The row for 10 variables must still count 3 runs.
TEST_F(SatrunBenchResume, WithEveryJobThereRunsNothingAndSummarisesTheFile) {
  Scratch scratch;
  const std::string output = scratch.file("runs.jsonl", joined(fresh()));
  std::vector<std::string> loud_grid = resume_grid;
  loud_grid.pop_back();  // not -q: the summary
  const Finished resumed = run_satrun(bench_of(loud_grid, {"--output", output}));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(satrun_test::slurp(output), joined(fresh()));
  EXPECT_NE(resumed.err.find("6 of the 6 runs are in " + output + " already; running the other 0"), std::string::npos)
      << resumed.err;
  const auto summary = lines_of(resumed.out);
  ASSERT_GE(summary.size(), 3u) << resumed.out;
  EXPECT_EQ(summary[1].find("10 "), 0u);
  EXPECT_NE(summary[1].find(" 3 "), std::string::npos);  // the runs column
}

// Replaces or adds one field of a valid line and leaves the others with their values, so a refusal
// can be put down to that field. It returns the object, and the caller dumps it to text.
nlohmann::json edited(const std::string& line, const char* field, const nlohmann::json& value) {
  nlohmann::json json = nlohmann::json::parse(line);
  json[field] = value;
  return json;
}

// What a resumed bench refuses: the file is left as it was and no job runs.
struct RefusedFile {
  // `lines` is a function and not a list because the table is built before main, when no bench has
  // run yet; the test calls it later with the fresh lines. The lambdas capture nothing, which is
  // what lets them convert to a plain function pointer. `options` are added to the resuming bench,
  // and the message starts with the number of the line at fault, counted from 1.
  const char* name;
  friend void PrintTo(const RefusedFile& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> (*lines)(const std::vector<std::string>& fresh);
  std::vector<std::string> options;
  const char* message;  // after "FILE:"
};

const RefusedFile refused_files[] = {
    {"a line of another grid",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       return {f[0], edited(f[1], "grid", "0123456789abcdef").dump()};
     },
     {},
     "2: a line of another grid (0123456789abcdef; this bench's grid is "},
    {"a line of a grid with a time limit",
     [](const std::vector<std::string>& f) -> std::vector<std::string> { return {f[0]}; },
     {"--time-limit", "100"},
     "1: a line of another grid"},
    {"a line without a grid",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       // A missing digest is refused like a wrong one, because nothing then ties the line to this
       // grid.
       nlohmann::json json = nlohmann::json::parse(f[0]);
       json.erase("grid");
       return {json.dump()};
     },
     {},
     "1: the line carries no grid"},
    {"a whole line that is not JSON",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       // A broken line with a newline and another line behind it is not the trace of an
       // interrupted write, so it is refused, where a broken end of the file is simply run again.
       return {f[0], f[1].substr(0, 30), f[2]};
     },
     {},
     "2: not a JSON object"},
    {"a line that is not a run",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       // Valid JSON alone is not enough; the object also has to have the fields of a run.
       return {f[0], "{\"seed\": \"0\"}"};
     },
     {},
     "2: not a bench run line"},
    {"a job twice",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       return {f[0], f[2], f[0]};
     },
     {},
     "3: job 0 is there twice (also "},
    {"a job of another shard",
     [](const std::vector<std::string>& f) -> std::vector<std::string> {
       return {f[1], f[2]};
     },
     {"--shard", "1/2"},
     "2: job 2 belongs to shard 0/2, not to this bench's 1/2"},
    {"a job not of this grid's index",
     [](const std::vector<std::string>& f) -> std::vector<std::string> { return {edited(f[0], "job", 1).dump()}; },
     {},
     "1: job 1 is not the job of that index in this grid"},
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class SatrunBenchResumeRefused : public SatrunBenchResume, public testing::WithParamInterface<RefusedFile> {};

TEST_P(SatrunBenchResumeRefused, LeavingTheFileAsItWas) {
  Scratch scratch;
  // The unfinished tail is something a successful resume would clean up. Finding it still there
  // afterwards shows that the whole file is checked before anything in it is changed.
  const std::string text = joined(GetParam().lines(fresh())) + "{\"cut sh";
  const std::string output = scratch.file("runs.jsonl", text), plot = scratch.path("bench.svg");
  std::vector<std::string> options = {"--output", output, "--plot", plot};
  options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
  const Finished run = run_satrun(bench_of(resume_grid, options));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("satrun: " + output + ":" + GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(satrun_test::slurp(output), text);
  EXPECT_FALSE(std::filesystem::exists(plot));
}

INSTANTIATE_TEST_SUITE_P(Cases, SatrunBenchResumeRefused, testing::ValuesIn(refused_files), satrun_test::CaseName());

// Two at a time, the first seed runs a module that ends at once, one that
// never does and the quick one again: the second quick run finishes while
// the first never-ending one goes on, and a bench killed outright then has
// its line.
TEST(SatrunBench, KilledOutrightKeepsEveryRunThatFinished) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  // Job 1 never ends and holds one of the two threads, so the other takes job 0 and then job 2.
  // The signal goes to the grandparent of the module's process, which is the bench itself; SIGKILL
  // gives it no chance to write anything more.
  const Finished run = satrun_test::run_satrun_interrupted(
      {"bench", "--seeds", "0..2", "--variables", "5", "--ratio-milli", "2000", "--module", EXHAUSTING_MODULE_PATH,
       LOOPING_MODULE_PATH, EXHAUSTING_MODULE_PATH, "--threads", "2", "--output", output},
      scratch, 2, SIGKILL, [](pid_t module_run) { return satrun_test::parent_of(satrun_test::parent_of(module_run)); });
  EXPECT_EQ(run.status, -1) << run.err;
  std::vector<int> jobs;
  for (const nlohmann::json& line : json_lines(satrun_test::slurp(output))) jobs.push_back(line["job"]);
  // Job 2 is in the file although job 1 before it has no line, so a finished run is written at
  // once and does not wait for its turn in job order.
  EXPECT_EQ(jobs, (std::vector<int>{0, 2}));
  // The module processes must not outlive the bench. Their end follows its death with some delay,
  // so the test waits for it and does not look just once.
  for (pid_t module_run : satrun_test::started_runs(scratch))
    EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(module_run); }));
}

// Side by side, the two runs of each seed and difficulty go at the same
// moment (each stopped by the time limit, so both are running before either
// ends) and on one processor, the same for both; the summary then pairs
// their processor times.
TEST(SatrunBench, SideBySideRunsASeedsModulesTogetherOnOneProcessor) {
  Scratch scratch;
  const Finished run =
      run_satrun({"bench", "--seeds", "0", "--variables", "10,20,30", "--ratio-milli", "2000", "--module",
                  LOOPING_MODULE_PATH, LOOPING_MODULE_PATH, "--time-limit", "0.3", "--side-by-side", "--threads", "2"},
                 "", {satrun_test::started_environment(scratch)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("cpu ratio geo"), std::string::npos) << run.err;
  const auto lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 6u);
  for (const nlohmann::json& line : lines) {
    EXPECT_EQ(line["result"], "time limit");
    EXPECT_TRUE(line.contains("processor_seconds"));
  }
  // Each module run leaves a file named after its process id that holds its variable count and
  // then the processors it may run on. Grouping by variable count puts the two runs of a pair
  // together, since there is one seed and each size occurs in one pair.
  std::map<uint64_t, std::vector<std::vector<int>>> processors_by_size;
  for (pid_t module_run : satrun_test::started_runs(scratch)) {
    std::istringstream announced(satrun_test::slurp(scratch.path(std::to_string(module_run))));
    uint64_t variables = 0;
    announced >> variables;
    std::vector<int> processors;
    // Reads numbers until the stream has no more, so the list may have any length; the checks
    // below want exactly one processor.
    for (int cpu; announced >> cpu;) processors.push_back(cpu);
    processors_by_size[variables].push_back(processors);
  }
  ASSERT_EQ(processors_by_size.size(), 3u);
  for (const auto& [variables, runs] : processors_by_size) {
    // This is an ASSERT because the lines after it index both runs of the pair.
    ASSERT_EQ(runs.size(), 2u) << variables;
    EXPECT_EQ(runs[0].size(), 1u) << variables;
    EXPECT_EQ(runs[0], runs[1]) << variables;
  }
}

// ---- Summary and plot over the files of a sweep ---------------------------

// One bench of small_grid with its summary and plot, its lines dealt into
// three shard files as `--shard I/3` would write them.
class SatrunMerge : public testing::Test {
 protected:
  // Runs the bench once for the suite and keeps its three products in memory, as the scratch
  // folder goes when this returns. The tests hold them against what `summary` and `plot` make of
  // the dealt-out lines.
  static void SetUpTestSuite() {
    Scratch scratch;
    std::vector<std::string> loud_grid = small_grid;
    loud_grid.pop_back();  // not -q: the summary
    const Finished bench = run_satrun(bench_of(
        loud_grid, {"--output", scratch.path("all.jsonl"), "--plot", scratch.path("all.svg"), "--threads", "2"}));
    ASSERT_EQ(bench.status, 0) << bench.err;
    // Because --output takes the lines, bench.out holds just the summary. The list of lines starts
    // empty and is filled from the stored text in the next statement.
    whole_ = new Whole{
        satrun_test::slurp(scratch.path("all.jsonl")), bench.out, satrun_test::slurp(scratch.path("all.svg")), {}};
    whole_->lines = lines_of(whole_->text);
    ASSERT_EQ(whole_->lines.size(), 12u);
  }
  static void TearDownTestSuite() {
    delete whole_;
    whole_ = nullptr;
  }

  // `text` is the file exactly as written and `lines` the same split up, so tests can compare
  // bytes with one and pick jobs from the other.
  struct Whole {
    std::string text, summary, svg;
    std::vector<std::string> lines;
  };
  static const Whole& whole() { return *whole_; }

  // The lines of shard `index` of 3, as its own file.
  static std::string shard_text(std::size_t index) {
    std::string text;
    for (std::size_t j = index; j < whole().lines.size(); j += 3) text += whole().lines[j] + "\n";
    return text;
  }

 private:
  static Whole* whole_;
};

SatrunMerge::Whole* SatrunMerge::whole_ = nullptr;

// The files are given in the order 2, 0, 1, so the merge has to sort by job and cannot just join
// them. An empty standard error shows that the three shards are accepted as a whole grid, and both
// the summary and the merged file must match the bench's byte for byte.
TEST_F(SatrunMerge, SummaryOfTheShardsIsTheBenchsOwn) {
  Scratch scratch;
  std::vector<std::string> arguments = {"summary", "--input"};
  for (std::size_t index : {2, 0, 1})
    arguments.push_back(scratch.file("shard" + std::to_string(index) + ".jsonl", shard_text(index)));
  arguments.insert(arguments.end(), {"--lines", scratch.path("merged.jsonl")});
  const Finished summary = run_satrun(arguments);
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_EQ(summary.err, "");
  EXPECT_NE(whole().summary.find("paired runs"), std::string::npos) << whole().summary;
  EXPECT_EQ(summary.out, whole().summary);
  EXPECT_EQ(satrun_test::slurp(scratch.path("merged.jsonl")), whole().text);
}

// Here too the files come out of order, 1, 0, 2. Equal bytes mean the picture follows from the
// lines alone and not from the order in which they are given.
TEST_F(SatrunMerge, PlotOfTheShardsIsTheBenchsOwn) {
  Scratch scratch;
  const Finished plot = run_satrun({"plot", "--input", scratch.file("shard1.jsonl", shard_text(1)),
                                    scratch.file("shard0.jsonl", shard_text(0)),
                                    scratch.file("shard2.jsonl", shard_text(2)), "--output", scratch.path("p.svg")});
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_EQ(satrun_test::slurp(scratch.path("p.svg")), whole().svg);
}

// The files of a grid that is not whole, or not one grid: each row gives
// the files (by name) and what summary and plot say of them.
struct BrokenSweep {
  // `files` is a function for the same reason as in the table of refused files: the lines do not
  // exist until the suite's setup has run. `status` does not settle `output`: missing jobs give
  // status 1 with a result, while a job with two lines gives status 1 without one.
  const char* name;
  friend void PrintTo(const BrokenSweep& row, std::ostream* out) { *out << row.name; }
  std::vector<std::pair<std::string, std::string>> (*files)(const std::vector<std::string>& lines);
  const char* command;
  int status;
  std::string message;  // on standard error, with the scratch folder as "DIR/"
  bool output;          // a summary (or a plot) is still given
};

using Files = std::vector<std::pair<std::string, std::string>>;

// Takes the lines from `from` up to but not including `to`, so `to` may be at most the number of
// lines.
std::string lines_text(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t j = from; j < to; ++j) text += lines[j] + "\n";
  return text;
}

const BrokenSweep broken_sweeps[] = {
    {"jobs missing",
     [](const std::vector<std::string>& l) -> Files {
       // Jobs 0 to 3 and 7 to 11 are there, which leaves 4, 5 and 6: three jobs, told as the range
       // 4..6.
       return {{"a", lines_text(l, 0, 4)}, {"b", lines_text(l, 7, 12)}};
     },
     "summary", 1, " is incomplete: 3 of its 12 jobs have no line: 4..6\n", true},
    {"last line cut short",
     [](const std::vector<std::string>& l) -> Files {
       // Eleven whole lines and 50 characters of the twelfth without a newline. The run is left
       // out and reported, and the other eleven are still summarised.
       return {{"a", lines_text(l, 0, 11) + l[11].substr(0, 50)}};
     },
     "summary", 1, "DIR/a: its last line is cut short (a bench still running, or killed); that run is not counted",
     true},
    {"a job twice",
     [](const std::vector<std::string>& l) -> Files {
       return {{"a", lines_text(l, 0, 12)}, {"b", lines_text(l, 3, 4)}};
     },
     "summary", 1, "satrun summary: job 3 has 2 lines: DIR/a:4 DIR/b:1\n", false},
    {"a line of another grid",
     [](const std::vector<std::string>& l) -> Files {
       // The first file and the first line of the second agree, so the message names the second
       // line of b, along with the line that set the grid, a:1.
       return {{"a", lines_text(l, 0, 6)},
               {"b", lines_text(l, 6, 7) + edited(l[7], "grid", "0123456789abcdef").dump() + "\n"}};
     },
     "summary", 2, "satrun: DIR/b:2: a line of another grid (0123456789abcdef of 12 jobs; DIR/a:1 is of ", false},
    {"a line of a grid of other size",
     [](const std::vector<std::string>& l) -> Files {
       // The digest is unchanged and just the job count differs, 13 against 12, so both have to
       // agree for two lines to be of one grid.
       return {{"a", l[0] + "\n" + edited(l[1], "grid_jobs", 13).dump() + "\n"}};
     },
     "summary", 2, "satrun: DIR/a:2: a line of another grid", false},
    {"a job outside its grid",
     [](const std::vector<std::string>& l) -> Files {
       // Twelve jobs are numbered 0 to 11, which makes 12 the first number outside.
       return {{"a", edited(l[0], "job", 12).dump() + "\n"}};
     },
     "summary", 2, "satrun: DIR/a:1: job 12 is outside its grid of 12 jobs", false},
    {"a line without a grid",
     [](const std::vector<std::string>& l) -> Files {
       // The other file has a line with a grid, so this is a mix of both kinds; lines that all
       // lack one are accepted by `plot`, as the last row shows.
       nlohmann::json line = nlohmann::json::parse(l[0]);
       line.erase("grid");
       return {{"a", lines_text(l, 1, 2)}, {"b", line.dump() + "\n"}};
     },
     "summary", 2, "satrun: DIR/b:1: the line carries no grid", false},
    {"no lines at all",
     [](const std::vector<std::string>&) -> Files {
       // An empty file can be read, so this is status 1 and not the 2 of a faulty line.
       return {{"a", ""}};
     },
     "summary", 1, "satrun summary: no run lines to summarise", false},
    {"plot of jobs missing",
     [](const std::vector<std::string>& l) -> Files {
       // Job 0 is missing. The plot is still drawn, but the status tells that it does not show the
       // whole grid.
       return {{"a", lines_text(l, 1, 12)}};
     },
     "plot", 1, "satrun plot: the grid ", true},
    {"plot of a job twice",
     [](const std::vector<std::string>& l) -> Files {
       return {{"a", lines_text(l, 0, 12) + l[5] + "\n"}};
     },
     "plot", 1, "satrun plot: job 5 has 2 lines: DIR/a:6 DIR/a:13\n", false},
    {"plot of a line of another grid",
     [](const std::vector<std::string>& l) -> Files {
       return {{"a", lines_text(l, 0, 12)}, {"b", edited(l[0], "grid", "0123456789abcdef").dump() + "\n"}};
     },
     "plot", 2, "satrun: DIR/b:1: a line of another grid", false},
    // Lines written before lines carried a grid can still be drawn.
    {"plot of lines without a grid",
     [](const std::vector<std::string>& l) -> Files {
       std::string text;
       for (std::size_t j = 0; j < 3; ++j) {
         nlohmann::json line = nlohmann::json::parse(l[j]);
         // All three fields go, since the job number and the job count mean nothing without the
         // grid they belong to.
         for (const char* field : {"grid", "job", "grid_jobs"}) line.erase(field);
         text += line.dump() + "\n";
       }
       return {{"a", text}};
     },
     "plot", 0, "", true},
};

class SatrunMergeRefused : public SatrunMerge, public testing::WithParamInterface<BrokenSweep> {};

// Drives both commands from one table: `plot` writes its picture through --output and `summary`
// its merged lines through --lines, and `result` is whichever file the row's command would make.
TEST_P(SatrunMergeRefused, SayingWhatIsWrong) {
  Scratch scratch;
  const std::string command = GetParam().command, result = scratch.path(command == "plot" ? "p.svg" : "merged");
  std::vector<std::string> arguments = {command, "--input"};
  for (const auto& [name, text] : GetParam().files(whole().lines)) arguments.push_back(scratch.file(name, text));
  arguments.insert(arguments.end(), {command == "plot" ? "--output" : "--lines", result});
  const Finished run = run_satrun(arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  std::string message = GetParam().message;
  // Repeats because a message may name two places, as in "DIR/a:4 DIR/b:1". The table cannot hold
  // the real path, which differs from test to test.
  for (std::size_t at; (at = message.find("DIR/")) != std::string::npos;)
    message.replace(at, 4, scratch.dir().string() + "/");
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  // Holds in both directions: a refused sweep must leave no file behind, and an incomplete one
  // must still give its result. For `summary` the heading on standard output has to agree with
  // that.
  EXPECT_EQ(std::filesystem::exists(result), GetParam().output);
  if (command == "summary") EXPECT_EQ(run.out.find("variables ") == 0, GetParam().output) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SatrunMergeRefused, testing::ValuesIn(broken_sweeps), satrun_test::CaseName());

// Each run ends in its own child process, so however it ends the bench
// records it from the run's report and goes on to the next.
struct RunEnding {
  const char* name;
  friend void PrintTo(const RunEnding& row, std::ostream* out) { *out << row.name; }
  const char* module;
  std::vector<std::string> options;
  // The status recorded in the line for the single run. The bench's own status is 0 in each row,
  // because a run that ends badly is a result and not a failure of the bench.
  int exit_status;
  const char* result;
  bool fuel_exhausted;
};

const RunEnding run_endings[] = {
    {"fuel exhaustion", EXHAUSTING_MODULE_PATH, {}, 87, "fuel exhausted", true},
    {"segmentation fault", CRASHING_MODULE_PATH, {}, 4, "module ended by signal SIGSEGV", false},
    {"time limit", LOOPING_MODULE_PATH, {"--time-limit", "0.1"}, 3, "time limit", false},
};

class SatrunBenchRunEnding : public testing::TestWithParam<RunEnding> {};

// Two seeds with one size and one module give two jobs. Both have to be there with the same
// ending, so the first bad ending did not stop the second run.
TEST_P(SatrunBenchRunEnding, IsRecordedAndTheBenchGoesOn) {
  std::vector<std::string> arguments = {"bench", "--seeds",       "0..1",           "--variables",
                                        "5",     "--ratio-milli", "2000",           "--threads",
                                        "2",     "--module",      GetParam().module};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const Finished run = run_satrun(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  for (const nlohmann::json& line : lines) {
    EXPECT_EQ(line["exit_status"], GetParam().exit_status);
    EXPECT_EQ(line["fuel_exhausted"], GetParam().fuel_exhausted);
    EXPECT_EQ(line["result"], GetParam().result);
    EXPECT_EQ(line["completed"], true);
    EXPECT_EQ(line["saves"], 1);
  }
  // Without --output the summary is on standard error; this is its count of 2 runs.
  EXPECT_NE(run.err.find(" 2 "), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Ways, SatrunBenchRunEnding, testing::ValuesIn(run_endings), satrun_test::CaseName());

// Runs alternate between a module that ends at once and one that never
// does; the interruption comes while the first never-ending run is going.
TEST(SatrunBench, AnInterruptionStopsTheRunsAndStillSummarisesWhatRan) {
  Scratch scratch;
  const std::string plot = scratch.path("bench.svg");
  // Three seeds and two modules make 6 jobs. On the first seed the quick module is job 0 and the
  // endless one job 1, so exactly one run has finished when SIGINT arrives. The signal is sent to
  // the bench, the grandparent of the module's process.
  const Finished run = satrun_test::run_satrun_interrupted(
      {"bench", "--seeds", "0..2", "--variables", "5", "--ratio-milli", "2000", "--module", EXHAUSTING_MODULE_PATH,
       LOOPING_MODULE_PATH, "--plot", plot},
      scratch, 1, SIGINT, [](pid_t module_run) { return satrun_test::parent_of(satrun_test::parent_of(module_run)); });
  // 130 is 128 + 2, the usual shell status for an end by SIGINT. Unlike SIGKILL, this signal
  // leaves the bench time to write its summary and plot.
  EXPECT_EQ(run.status, 130) << run.err;
  const auto lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0]["module_index"], 0);
  EXPECT_EQ(lines[0]["result"], "fuel exhausted");
  EXPECT_NE(run.err.find("interrupted by SIGINT after 1 of 6 runs"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("libstand_in_exhausting_module.so     1 "), std::string::npos) << run.err;
  // The closing tag is the end of the picture, so finding it shows that the plot was written to
  // its end.
  EXPECT_NE(satrun_test::slurp(plot).find("</svg>"), std::string::npos);
  const std::vector<pid_t> runs = satrun_test::started_runs(scratch);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(runs[0]); }));
}

// The bench draws its plot while it has the runs at hand, and `plot` draws it again from the file
// of lines. Equal bytes mean the lines carry everything the picture needs. A ratio is given in
// thousandths, so 3000 is labelled as ratio 3.
TEST(SatrunPlot, DrawsTheBenchFromItsLines) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl"), from_bench = scratch.path("bench.svg"),
                    from_lines = scratch.path("plot.svg");
  const Finished run = run_satrun({"bench", "--seeds", "0..1", "--variables", "10,20", "--ratio-milli", "3000,4000",
                                   "--fuel", ample_fuel, "--output", output, "--plot", from_bench});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = satrun_test::slurp(from_bench);
  for (const char* part : {"<svg", "Solve rate against clause ratio", ">n = 10<", ">n = 20<", "Fuel used per run",
                           "Time per run", ">n = 10, ratio 3<", "</svg>"})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  const Finished replot = run_satrun({"plot", "--input", output, "--output", from_lines});
  ASSERT_EQ(replot.status, 0) << replot.err;
  EXPECT_EQ(satrun_test::slurp(from_lines), svg);
}

TEST(SatrunPlot, NamesTheLineThatIsNotARun) {
  Scratch scratch;
  const std::string input = scratch.file("runs.jsonl", "\n{\"seed\": 1}\n");
  const Finished run = run_satrun({"plot", "--input", input, "--output", scratch.path("p.svg")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(input + ":2: not a bench run line"), std::string::npos) << run.err;
}

// Lines, plots and reports that cannot reach their destination end with
// status 5 and say which; each command below writes its standard output to
// a device that refuses every write, and some also a file there.
struct LostOutput {
  const char* name;
  friend void PrintTo(const LostOutput& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  const char* message;
};

// These rows copy ample_fuel before main, and objects in one file are initialised in the order
// they are defined, so it has to stay above this table. The second row sends the lines to
// /dev/full by name, so its message has to name that path and not standard output.
const LostOutput lost_outputs[] = {
    {"bench lines on standard output",
     {"bench", "--seeds", "0..3", "--variables", "10", "--ratio-milli", "3000", "--fuel", ample_fuel},
     "satrun: standard output could not be written"},
    {"bench lines to a file",
     {"bench", "--seeds", "0..3", "--variables", "10", "--ratio-milli", "3000", "--fuel", ample_fuel, "--output",
      "/dev/full"},
     "satrun: /dev/full could not be written; the bench stopped"},
    {"report of an exhausted run",
     {"solve", "--module", EXHAUSTING_MODULE_PATH, "--variables", "5", "--ratio-milli", "2000", "--seed",
      std::string(64, '0')},
     "satrun: standard output could not be written"},
};

class SatrunLostOutput : public testing::TestWithParam<LostOutput> {};

// Goes through the shell, since standard output itself has to be /dev/full; standard error goes to
// a scratch file so that the message can be read afterwards.
TEST_P(SatrunLostOutput, ExitsFiveNamingWhatWasLost) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  Scratch scratch;
  std::string command;
  // The launcher is used in two ways: quoted, as the value of a variable handed on to the bench,
  // and unquoted in front of the command, where the shell splits it into a program and its
  // arguments.
  if (*SATRUN_LAUNCHER)
    command = "SATRUN_BENCH_LAUNCHER=" + satrun_test::quoted(SATRUN_LAUNCHER) + " " + SATRUN_LAUNCHER + " ";
  command += satrun_test::quoted(SATRUN_PATH);
  for (const std::string& argument : GetParam().arguments) command += " " + satrun_test::quoted(argument);
  command += " < /dev/null > /dev/full 2> " + satrun_test::quoted(scratch.path("err"));
  const int status = std::system(command.c_str());
  // WEXITSTATUS has a meaning only for a process that exited by itself, so this has to be settled
  // first.
  ASSERT_TRUE(WIFEXITED(status));
  const std::string err = satrun_test::slurp(scratch.path("err"));
  EXPECT_EQ(WEXITSTATUS(status), 5) << err;
  EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Commands, SatrunLostOutput, testing::ValuesIn(lost_outputs), satrun_test::CaseName());

TEST(SatrunPlot, ExitsFiveWhenThePictureCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  // The lines are first written to an ordinary file, so the status 5 below can come only from
  // writing the picture.
  ASSERT_EQ(run_satrun({"bench", "--seeds", "0", "--variables", "10", "--ratio-milli", "3000", "--fuel", ample_fuel,
                        "--output", output})
                .status,
            0);
  const Finished plot = run_satrun({"plot", "--input", output, "--output", "/dev/full"});
  EXPECT_EQ(plot.status, 5);
  EXPECT_NE(plot.err.find("satrun: cannot write /dev/full"), std::string::npos) << plot.err;
}

}  // namespace
