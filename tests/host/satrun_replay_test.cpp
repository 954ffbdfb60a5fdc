// `satrun replay` end to end: reports and bench lines made by satrun replay
// as identical in fresh processes, tampered figures are named, and runs that
// cannot be made again are refused with the reason; the keys satrun hands
// the module's process are the ones its hashing reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::lines_of;
using satrun_test::run_satrun;
using satrun_test::Scratch;

// The last clause, "5 -4", ends with the text and not with a 0. The cases that expect "ok" from
// f.cnf therefore also rely on the reader closing an open clause at the end of its input.
constexpr const char* small_cnf = "c small\np cnf 5 4\n1 -2 0\n2 3 0\n-1 -3 4 0\n5 -4\n";
// A literal beyond the variable count: the module ends in its barrier.
constexpr const char* out_of_range_record =
    "{\"clauses\":[[1,3],[0,-2147483648],[2]],\"seed\":"
    "\"0000000000000000000000000000000000000000000000000000000000000000\","
    "\"variable_count\":2}";

// Every file a case may name, in the case's scratch folder; "{dir}" in an
// argument stands for that folder.
void write_fixtures(const Scratch& scratch) {
  scratch.file("f.cnf", small_cnf);
  scratch.file("c.json", out_of_range_record);
  scratch.file("h.json", "{\"a\": 1}\n");
}

// Takes the words by value, so the constant table rows keep their placeholder and each test fills
// in its own folder. Only the first "{dir}" of a word is replaced, and 5 is the length of that
// placeholder: "{dir}/f.cnf" becomes the folder's path followed by "/f.cnf".
std::vector<std::string> in_scratch(std::vector<std::string> words, const Scratch& scratch) {
  for (std::string& word : words)
    if (const std::size_t at = word.find("{dir}"); at != std::string::npos) word.replace(at, 5, scratch.dir().string());
  return words;
}

// Asks for the JSON report in every case, because the tests read its fields and hand it back to
// `satrun replay`. The row's options come after the fixed arguments, and the input becomes the
// standard input of the run.
Finished solve(const std::string& module, const std::vector<std::string>& options, const std::string& input = "") {
  std::vector<std::string> arguments = {"solve", "--module", module, "--report", "json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return run_satrun(arguments, input);
}

// The last argument turns parse exceptions off: text that is not JSON gives a discarded value, for
// which is_object() is false. A test can then fail with the output in its message instead of
// ending in an exception.
nlohmann::json report_of(const Finished& run) { return nlohmann::json::parse(run.out, nullptr, false); }

// Returns the path of the written report. Replay begins its line with this same path, so the tests
// build their expected text from it.
std::string write_report(const Scratch& scratch, const nlohmann::json& report) {
  return scratch.file("report.json", report.dump() + "\n");
}

// ---- Runs that replay as identical -------------------------------------------

struct ReplayedRun {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints a failing row by its name rather
  // than as raw bytes.
  friend void PrintTo(const ReplayedRun& row, std::ostream* out) { *out << row.name; }
  const char* module;
  std::vector<std::string> options;
  int status;          // of the solve
  const char* result;  // the start of its result
};

// The rows cover failed runs as well as good ones, since a run that ends in 87, 1 or 4 must be
// just as repeatable. Paths use "{dir}" because the table is built before any scratch folder
// exists.
const ReplayedRun replayed_runs[] = {
    {"solved", METERED_MODULE_PATH, {"--variables", "50", "--ratio-milli", "3000", "--seed", "5"}, 0, "ok"},
    {"unsolved at the flip limit",
     METERED_MODULE_PATH,
     {"--variables", "3", "--ratio-milli", "10000", "--seed", "2"},
     0,
     "ok"},
    {"fuel exhausted",
     METERED_MODULE_PATH,
     {"--variables", "100", "--ratio-milli", "4200", "--seed", "1", "--fuel", "100000"},
     87,
     "fuel exhausted"},
    {"fatal error through the barrier", METERED_MODULE_PATH, {"--challenge", "{dir}/c.json"}, 1, "Panic"},
    {"refused hyperparameters", METERED_MODULE_PATH, {"--cnf", "{dir}/f.cnf", "--hyperparameters", "[1]"}, 1, "Panic"},
    {"hyperparameters from a file",
     METERED_MODULE_PATH,
     {"--cnf", "{dir}/f.cnf", "--hyperparameters-file", "{dir}/h.json"},
     0,
     "ok"},
    {"unmetered module", UNMETERED_MODULE_PATH, {"--variables", "50", "--ratio-milli", "3000", "--seed", "9"}, 0, "ok"},
    {"module ended by a signal", CRASHING_MODULE_PATH, {"--cnf", "{dir}/f.cnf"}, 4, "module ended by signal"},
};

class SatrunReplayed : public testing::TestWithParam<ReplayedRun> {};

TEST_P(SatrunReplayed, IsIdenticalInAFreshProcess) {
  Scratch scratch;
  write_fixtures(scratch);
  // The solve and the replay below are two separate satrun processes that share nothing but the
  // report and the fixture files.
  const Finished made = solve(GetParam().module, in_scratch(GetParam().options, scratch));
  ASSERT_EQ(made.status, GetParam().status) << made.err;
  const nlohmann::json report = report_of(made);
  ASSERT_TRUE(report.is_object()) << made.out;
  // rfind with position 0 can match only at the start, so this is a prefix test: "module ended by
  // signal" accepts the result whatever signal name follows it.
  ASSERT_EQ(report["result"].get<std::string>().rfind(GetParam().result, 0), 0u) << report["result"];
  EXPECT_EQ(report["process_keys"].get<std::string>().size(), 128u);
  EXPECT_EQ(report["module_digest"].get<std::string>().size(), 16u);

  const std::string path = write_report(scratch, report);
  const Finished replay = run_satrun({"replay", path});
  // Replay's status tells how the comparison went, not how the run ended: it is 0 even for the row
  // whose solve exits with 87.
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  EXPECT_EQ(lines_of(replay.out),
            (std::vector<std::string>{path + ": identical", "1 run: 1 identical, 0 differ, 0 cannot be replayed"}));
}

INSTANTIATE_TEST_SUITE_P(Runs, SatrunReplayed, testing::ValuesIn(replayed_runs), satrun_test::CaseName());

// ---- Tampered figures --------------------------------------------------------

struct Tampering {
  const char* name;
  friend void PrintTo(const Tampering& row, std::ostream* out) { *out << row.name; }
  // Serves twice: as the key that is overwritten in the report and as the name replay must print
  // for the difference.
  const char* field;
  // Held as JSON so that one table can carry numbers, an array and a string, and so that dump()
  // gives the very text expected after "recorded".
  nlohmann::json value;
};

// Each value has to differ from what the run really reports, or replay would find nothing to name.
const Tampering tamperings[] = {
    {"signature", "runtime_signature", 1},
    {"fuel", "fuel_used", 12345},
    {"solution", "solution", nlohmann::json::array({1, 2, 3})},
    {"memory peak", "max_memory_usage", 1},
    {"module output", "module_output", "Runtime signature: 1\n"},
};

class SatrunReplayTampered : public testing::TestWithParam<Tampering> {};

TEST_P(SatrunReplayTampered, NamesTheFigureWithBothValues) {
  Scratch scratch;
  const Finished made = solve(METERED_MODULE_PATH, {"--variables", "50", "--ratio-milli", "3000", "--seed", "5"});
  ASSERT_EQ(made.status, 0) << made.err;
  nlohmann::json report = report_of(made);
  // Copied before the next line overwrites the field, as the true value is needed below for the
  // "replayed" half of the message.
  const nlohmann::json honest = report[GetParam().field];
  report[GetParam().field] = GetParam().value;
  const std::string path = write_report(scratch, report);
  const Finished replay = run_satrun({"replay", path});
  EXPECT_EQ(replay.status, 1) << replay.err;
  const std::vector<std::string> lines = lines_of(replay.out);
  ASSERT_EQ(lines.size(), 2u) << replay.out;
  // Cuts the line before ", replayed" and compares the first half exactly, for example the path
  // followed by ": differs: fuel_used: recorded 12345". For the module output, dump() writes the
  // newline as an escape, so the message still fits on one line.
  EXPECT_EQ(lines[0].substr(0, lines[0].find(", replayed")),
            path + ": differs: " + GetParam().field + ": recorded " + GetParam().value.dump());
  // Only the first 100 characters of the true value are looked for, so the test does not depend on
  // how replay shows a longer one. A solution with all 50 variables true would take 142
  // characters: 91 digits, 49 commas and 2 brackets.
  EXPECT_NE(lines[0].find(", replayed " + honest.dump().substr(0, 100)), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "1 run: 0 identical, 1 differs, 0 cannot be replayed");
}

INSTANTIATE_TEST_SUITE_P(Figures, SatrunReplayTampered, testing::ValuesIn(tamperings), satrun_test::CaseName());

// ---- Runs that cannot be made again ------------------------------------------

struct Refusal {
  const char* name;
  friend void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }
  const char* module;  // copied into the scratch folder as lib.so, which the solve loads
  std::vector<std::string> options;
  const char* input;  // standard input of the solve
  // What happens between the solve and the replay.
  std::function<void(const Scratch&, nlohmann::json& report)> spoil;
  const char* reason;  // part of the refusal
};

// A row spoils either a file the run used or the report itself. Where the function does nothing,
// the solve alone is the reason for the refusal: its formula came from standard input, or the time
// limit stopped it.
const Refusal refusals[] = {
    {"module rebuilt with other costs",
     METERED_MODULE_PATH,
     {"--variables", "20", "--ratio-milli", "3000"},
     "",
     [](const Scratch& scratch, nlohmann::json&) {
       // lib.so is already there from the start of the test, so without overwrite_existing the
       // copy would fail with an exception.
       std::filesystem::copy_file(UNMETERED_MODULE_PATH, scratch.path("lib.so"),
                                  std::filesystem::copy_options::overwrite_existing);
     },
     "is not the one recorded (digest "},
    {"module missing",
     METERED_MODULE_PATH,
     {"--variables", "20", "--ratio-milli", "3000"},
     "",
     [](const Scratch& scratch, nlohmann::json&) { std::filesystem::remove(scratch.path("lib.so")); },
     "is missing"},
    {"input changed",
     METERED_MODULE_PATH,
     {"--cnf", "{dir}/f.cnf"},
     "",
     [](const Scratch& scratch, nlohmann::json&) { scratch.file("f.cnf", "p cnf 5 1\n1 0\n"); },
     "f.cnf is not the one recorded"},
    {"input from standard input",
     METERED_MODULE_PATH,
     {},
     small_cnf,
     [](const Scratch&, nlohmann::json&) {},
     "standard input"},
    {"no keys",
     METERED_MODULE_PATH,
     {"--variables", "20", "--ratio-milli", "3000"},
     "",
     [](const Scratch&, nlohmann::json& report) { report.erase("process_keys"); },
     "holds no process_keys"},
    {"hyperparameter text changed",
     METERED_MODULE_PATH,
     {"--cnf", "{dir}/f.cnf", "--hyperparameters", "{}"},
     "",
     [](const Scratch&, nlohmann::json& report) { report["hyperparameters"] = "{\"b\": 2}"; },
     "does not match its recorded digest"},
    {"stopped by the time limit",
     LOOPING_MODULE_PATH,
     {"--cnf", "{dir}/f.cnf", "--time-limit", "0.2"},
     "",
     [](const Scratch&, nlohmann::json&) {},
     "stopped (time limit)"},
};

class SatrunReplayRefused : public testing::TestWithParam<Refusal> {};

TEST_P(SatrunReplayRefused, SaysWhyWithStatus2) {
  Scratch scratch;
  write_fixtures(scratch);
  // The solve loads a private copy, so a row can replace or delete lib.so without touching the
  // built module that other tests load.
  std::filesystem::copy_file(GetParam().module, scratch.path("lib.so"));
  // The solve's status is not checked, because the rows do not share one: the run stopped by its
  // time limit is meant to end early. What counts is that a report came out.
  const Finished made = solve(scratch.path("lib.so"), in_scratch(GetParam().options, scratch), GetParam().input);
  nlohmann::json report = report_of(made);
  ASSERT_TRUE(report.is_object()) << made.out << made.err;
  // Has to stand between the solve and write_report: the files must be intact for the solve, and
  // changes to the report are made in memory and reach replay only through the file written next.
  GetParam().spoil(scratch, report);
  const std::string path = write_report(scratch, report);
  const Finished replay = run_satrun({"replay", path});
  // Status 2 keeps a run that could not be compared apart from one that was compared and differed,
  // which gives 1.
  EXPECT_EQ(replay.status, 2) << replay.out << replay.err;
  const std::vector<std::string> lines = lines_of(replay.out);
  ASSERT_EQ(lines.size(), 2u) << replay.out;
  EXPECT_EQ(lines[0].rfind(path + ": cannot be replayed: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "1 run: 0 identical, 0 differ, 1 cannot be replayed");
}

INSTANTIATE_TEST_SUITE_P(Reasons, SatrunReplayRefused, testing::ValuesIn(refusals), satrun_test::CaseName());

// ---- The keys ----------------------------------------------------------------

struct BadKeys {
  const char* name;
  friend void PrintTo(const BadKeys& row, std::ostream* out) { *out << row.name; }
  std::string keys;
};

// 127 and 129 stand on either side of the required 128. The "not hex" row has the right length, 1
// + 127 = 128, so only a check of the digits can refuse it. An empty text must be refused too, not
// taken as an option that was left out.
const BadKeys bad_keys[] = {
    {"127 digits", std::string(127, 'a')},
    {"129 digits", std::string(129, 'a')},
    {"not hex", "g" + std::string(127, '0')},
    {"empty", ""},
};

class SatrunProcessKeysOption : public testing::TestWithParam<BadKeys> {};

TEST_P(SatrunProcessKeysOption, IsRefusedNamingTheOption) {
  const Finished run =
      solve(METERED_MODULE_PATH, {"--variables", "20", "--ratio-milli", "3000", "--process-keys", GetParam().keys});
  EXPECT_EQ(run.status, 2);
  // Although a JSON report was asked for, none may appear: the bad option is refused on standard
  // error alone.
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find("--process-keys: expected 128 hex digits"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Texts, SatrunProcessKeysOption, testing::ValuesIn(bad_keys), satrun_test::CaseName());

// At 1,000 variables the tautology sets' probes, and with them the fuel and
// the signature, depend on the keys: the same keys give the same figures in
// two processes, other keys other figures.
TEST(SatrunProcessKeys, ReachTheModulesHashing) {
  // The two keys differ in their first digit only, and both have the full 128 digits.
  const std::string keys_a(128, '0'), keys_b = "1" + std::string(127, '0');
  // Uses EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
  // stand in a lambda that returns a pair.
  auto figures = [](const std::string& keys) {
    const Finished run = solve(METERED_MODULE_PATH,
                               {"--variables", "1000", "--ratio-milli", "4000", "--seed", "3", "--process-keys", keys});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = report_of(run);
    EXPECT_EQ(report["process_keys"], keys);
    return std::pair(report["fuel_used"].get<int64_t>(), report["runtime_signature"].get<uint64_t>());
  };
  const auto first = figures(keys_a), again = figures(keys_a), other = figures(keys_b);
  EXPECT_EQ(first, again);
  // Seed, sizes and keys are all fixed, so this inequality does not hang on chance from one test
  // run to the next.
  EXPECT_NE(first.second, other.second);
  EXPECT_NE(first.first, other.first);
}

// ---- Bench lines -------------------------------------------------------------

class SatrunReplayBench : public testing::Test {
 protected:
  // Eight runs: those at 40 variables solve, those at 100 exhaust the budget.
  void SetUp() override {
    lines_path_ = scratch_.path("runs.jsonl");
    // Seeds 0 to 3 at two sizes give 4 * 2 = 8 lines, jobs 0 to 7. The tests below count on these
    // numbers, so a change to the grid must be carried into them.
    const Finished bench =
        run_satrun({"bench", "--seeds", "0..3", "--variables", "40,100", "--ratio-milli", "3000", "--fuel", "400000",
                    "--module", METERED_MODULE_PATH, "--output", lines_path_, "-q"});
    // A fatal failure in SetUp keeps the test body from running, so no test reads a file of lines
    // that bench did not finish.
    ASSERT_EQ(bench.status, 0) << bench.err;
  }

  Scratch scratch_;
  std::string lines_path_;
};

TEST_F(SatrunReplayBench, EveryLineIsIdentical) {
  // With three threads the runs may finish in any order, yet the loop below expects the lines in
  // the order of the file.
  const Finished replay = run_satrun({"replay", lines_path_, "--threads", "3"});
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
  const std::vector<std::string> lines = lines_of(replay.out);
  ASSERT_EQ(lines.size(), 9u) << replay.out;
  // Jobs count from 0 and file lines from 1, so job 0 is reported at ":1".
  for (std::size_t job = 0; job < 8; ++job)
    EXPECT_EQ(lines[job], lines_path_ + ":" + std::to_string(job + 1) + " job " + std::to_string(job) + ": identical");
  EXPECT_EQ(lines[8], "8 runs: 8 identical, 0 differ, 0 cannot be replayed");
  // Guards the grid itself: if no run exhausted its fuel any more, the checks above would still
  // pass but would no longer cover such runs.
  bool exhausted = false;
  for (const std::string& line : lines_of(satrun_test::slurp(lines_path_)))
    exhausted |= nlohmann::json::parse(line)["fuel_exhausted"].get<bool>();
  EXPECT_TRUE(exhausted) << "the grid is meant to hold an exhausted run";
}

TEST_F(SatrunReplayBench, OneJobAndATamperedLine) {
  std::vector<std::string> lines = lines_of(satrun_test::slurp(lines_path_));
  nlohmann::json third = nlohmann::json::parse(lines[2]);
  third["solution_digest"] = "0000000000000000";
  lines[2] = third.dump();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string tampered = scratch_.file("tampered.jsonl", text);

  const Finished one = run_satrun({"replay", tampered, "--job", "5"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(lines_of(one.out).front(), tampered + ":6 job 5: identical");
  const Finished all = run_satrun({"replay", tampered});
  EXPECT_EQ(all.status, 1) << all.err;
  EXPECT_EQ(lines_of(all.out).at(2).rfind(tampered + ":3 job 2: differs: ", 0), 0u) << all.out;
  EXPECT_NE(all.out.find("8 runs: 7 identical, 1 differs, 0 cannot be replayed"), std::string::npos) << all.out;
  // Job 8 is the first number past the last job, 7. This is an error in the arguments, so its
  // message is looked for on standard error, unlike the refusals of single runs, which are lines
  // of the normal output.
  const Finished missing = run_satrun({"replay", tampered, "--job", "8"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--job: " + tampered + " holds no line of job 8"), std::string::npos) << missing.err;
}

}  // namespace
