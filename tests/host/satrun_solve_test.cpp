// `satrun solve` end to end: reports, exit statuses, the competition form and
// a module that ends the process at fuel exhaustion.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::lines_of;
using satrun_test::run_satrun;
using satrun_test::Scratch;
using satrun_test::zero_seed;

// Satisfiable, but not by the all-false assignment.
constexpr const char* small_cnf = "c small\np cnf 5 4\n1 -2 0\n2 3 0\n-1 -3 4 0\n5 -4\n";

// Far more than any run here needs, in every build; the module's own initial
// budget of 10000 is not (a sanitizer build charges more blocks).
const std::string ample_fuel = "2000000000";

nlohmann::json last_json_line(const std::string& out) {
  const auto lines = lines_of(out);
  return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back(), nullptr, false);
}

bool satisfies(const nlohmann::json& solution, const std::vector<std::vector<int>>& clauses) {
  for (const auto& clause : clauses) {
    bool holds = false;
    for (int literal : clause) {
      const bool value = std::find(solution.begin(), solution.end(), std::abs(literal)) != solution.end();
      holds |= value == (literal > 0);
    }
    if (!holds) return false;
  }
  return true;
}

TEST(SatrunSolve, ReportsTheSavesOfASmallFormula) {
  Scratch scratch;
  const Finished run = run_satrun({"solve", "--cnf", scratch.file("f.cnf", small_cnf), "--seed", zero_seed, "--fuel",
                                   ample_fuel, "--report", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = last_json_line(run.out);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["result"], "ok");
  EXPECT_EQ(report["last_save_length"], 5);
  for (const char* field : {"fuel_remaining", "fuel_used", "runtime_signature", "curr_memory_usage",
                            "total_memory_usage", "max_memory_usage", "seconds"})
    EXPECT_TRUE(report[field].is_number()) << field;
  EXPECT_EQ(report["fuel_used"].get<int64_t>(),
            report["fuel_budget"].get<int64_t>() - report["fuel_remaining"].get<int64_t>());
  // The all-false start-up save (which fails the second clause), then the
  // satisfying assignment the search finds.
  EXPECT_EQ(report["saves"], 2);
  EXPECT_EQ(report["solved"], true);
  EXPECT_TRUE(satisfies(report["solution"], {{1, -2}, {2, 3}, {-1, -3, 4}, {5, -4}})) << report["solution"];
}

// The unmetered build uses no fuel, so the budget comes back unchanged:
// the one given, the largest without --fuel, the module's initial 10000
// with `--fuel module`.
TEST(SatrunSolve, WritesTheFuelBudgetBeforeTheCall) {
  Scratch scratch;
  const std::string cnf = scratch.file("f.cnf", small_cnf);
  for (const auto& [given, budget] : {std::pair<std::string, int64_t>{"123456789", 123456789},
                                      {"", INT64_MAX},
                                      {"module", 10000},
                                      {"-9223372036854775808", INT64_MIN}}) {
    std::vector<std::string> arguments = {
        "solve", "--cnf", cnf, "--seed", zero_seed, "--module", UNMETERED_MODULE_PATH, "--report", "json"};
    if (!given.empty()) arguments.insert(arguments.end(), {"--fuel", given});
    const Finished run = run_satrun(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = last_json_line(run.out);
    EXPECT_EQ(report["fuel_budget"], budget);
    EXPECT_EQ(report["fuel_remaining"], budget);
  }
}

struct Rejection {
  const char* name;
  friend void PrintTo(const Rejection& row, std::ostream* out) { *out << row.name; }
  std::string text;
  bool from_file;
};

const Rejection rejections[] = {
    {"array at the top", "[1]", false},
    {"empty text", "", false},
    {"byte order mark", "\xEF\xBB\xBF{}", true},
    {"NUL after the object", std::string("{}\0", 3), true},
};

class SatrunRejectedText : public testing::TestWithParam<Rejection> {};

TEST_P(SatrunRejectedText, IsAnErrorResultWithTheReportOnStandardError) {
  Scratch scratch;
  std::vector<std::string> arguments = {"solve",    "--cnf", scratch.file("f.cnf", small_cnf), "--seed", zero_seed,
                                        "--report", "json"};
  if (GetParam().from_file) {
    arguments.push_back("--hyperparameters-file");
    arguments.push_back(scratch.file("h.json", GetParam().text));
  } else {
    arguments.push_back("--hyperparameters");
    arguments.push_back(GetParam().text);
  }
  const Finished run = run_satrun(arguments);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(last_json_line(run.out)["result"], "Panic occurred calling solve_challenge");
}

INSTANTIATE_TEST_SUITE_P(Texts, SatrunRejectedText, testing::ValuesIn(rejections), satrun_test::CaseName());

TEST(SatrunSolve, AcceptsAnObjectFromAFile) {
  Scratch scratch;
  const Finished run =
      run_satrun({"solve", "--cnf", scratch.file("f.cnf", small_cnf), "--seed", zero_seed, "--fuel", ample_fuel,
                  "--hyperparameters-file", scratch.file("h.json", " {\"a\": [1, 2]}\n"), "--report", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_json_line(run.out)["result"], "ok");
}

TEST(SatrunSolve, ReadsTheFormulaFromStandardInput) {
  const Finished run = run_satrun(
      {"solve", "--cnf", "-", "--seed", zero_seed, "--fuel", ample_fuel, "--report", "json"}, "p cnf 2 2\n1 0\n-2 0\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = last_json_line(run.out);
  EXPECT_EQ(report["clauses"], 2);
  EXPECT_EQ(report["cnf"], "-");
}

// A person who runs `satrun solve` alone at a terminal is told where the
// formula is expected; a formula typed there (ended by ^D) is solved.
TEST(SatrunSolve, SaysItReadsATerminal) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string typed = "p cnf 2 1\n-1 -2 0\n\x04\x04\x04";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  host::ChildTask task;
  task.program = satrun_test::words_of(SATRUN_LAUNCHER);  // the emulator of a foreign-architecture build
  task.program.insert(task.program.end(), {SATRUN_PATH, "solve"});
  task.input_path = ::ptsname(terminal);
  host::ChildLimits limits;
  limits.capture_errors = true;
  const host::ChildResult run = host::run_child(task, limits);
  ::close(terminal);
  ASSERT_TRUE(run.exited) << run.start_error;
  EXPECT_EQ(run.exit_status, 10) << run.errors;
  EXPECT_EQ(run.errors, "c reading DIMACS from standard input\n");
  EXPECT_NE(run.output.find("\ns SATISFIABLE\nv -1 -2 0\n"), std::string::npos) << run.output;
}

// A JSON challenge record is named as such, never as a DIMACS file.
TEST(SatrunSolve, NamesAChallengeRecordAsItsSource) {
  Scratch scratch;
  const std::string record = scratch.file(
      "c.json", "{\"clauses\": [[1], [-2]], \"seed\": \"" + std::string(zero_seed) + "\", \"variable_count\": 2}");
  const Finished run = run_satrun({"solve", "--challenge", record, "--fuel", ample_fuel, "--report", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = last_json_line(run.out);
  EXPECT_EQ(report["challenge"], record);
  EXPECT_FALSE(report.contains("cnf"));
  EXPECT_TRUE(report["solved"]);
}

TEST(SatrunSolve, TextReportSaysTheSameForAPerson) {
  Scratch scratch;
  const Finished run = run_satrun({"solve", "--cnf", scratch.file("f.cnf", "p cnf 2 1\n-1 -2 0\n"), "--seed", zero_seed,
                                   "--fuel", ample_fuel, "--report", "text"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"result             ok\n", "solved             yes", "true variables     (none)\n",
                           "fuel used          ", "runtime signature  ", "memory current     "})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

struct Competition {
  const char* name;
  friend void PrintTo(const Competition& row, std::ostream* out) { *out << row.name; }
  const char* cnf;
  int status;
  const char* s_line;
  std::vector<std::string> v_lines;
};

// The all-false start-up save satisfies the first formula whatever the
// solver does next; no assignment satisfies the second.
const Competition competitions[] = {
    {"satisfied by the first save", "p cnf 3 2\n-1 -2 0\n-3 0\n", 10, "s SATISFIABLE", {"v -1 -2 -3 0"}},
    {"unsatisfiable", "p cnf 1 2\n1 0\n-1 0\n", 0, "s UNKNOWN", {}},
};

class SatrunCompetition : public testing::TestWithParam<Competition> {};

TEST_P(SatrunCompetition, PrintsCommentsOneStatusAndValues) {
  Scratch scratch;
  const Finished run = run_satrun({"solve", "--cnf", scratch.file("f.cnf", GetParam().cnf), "--seed", zero_seed,
                                   "--fuel", ample_fuel, "--format", "competition"});
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  std::vector<std::string> s_lines, v_lines;
  bool names_fuel = false;
  for (const std::string& line : lines_of(run.out)) {
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(line[0] == 'c' || line[0] == 's' || line[0] == 'v') << line;
    if (line[0] == 's') s_lines.push_back(line);
    if (line[0] == 'v') v_lines.push_back(line);
    names_fuel |= line.rfind("c fuel_used ", 0) == 0;
  }
  EXPECT_EQ(s_lines, std::vector<std::string>{GetParam().s_line});
  EXPECT_EQ(v_lines, GetParam().v_lines);
  EXPECT_TRUE(names_fuel);
}

INSTANTIATE_TEST_SUITE_P(Formulas, SatrunCompetition, testing::ValuesIn(competitions), satrun_test::CaseName());

// The module runs in a child process, so that however it ends, satrun
// writes the report (with the saves made so far) and the exit status says
// how it ended. Standard output holds the report alone: what the module
// printed is one of its fields.
struct Ending {
  const char* name;
  friend void PrintTo(const Ending& row, std::ostream* out) { *out << row.name; }
  const char* module;
  std::vector<std::string> options;
  int status;
  const char* result;
  const char* module_output;
  bool fuel_exhausted;
};

const Ending endings[] = {
    {"fuel exhaustion", EXHAUSTING_MODULE_PATH, {}, 87, "fuel exhausted", "\nRuntime signature: 4660\n", true},
    {"segmentation fault", CRASHING_MODULE_PATH, {}, 4, "module ended by signal SIGSEGV", "", false},
    {"exit 0 inside the call", QUITTING_MODULE_PATH, {}, 4, "module ended the process with exit status 0", "", false},
    {"time limit", LOOPING_MODULE_PATH, {"--time-limit", "0.2"}, 3, "time limit", "", false},
};

class SatrunEnding : public testing::TestWithParam<Ending> {};

TEST_P(SatrunEnding, IsReportedWithItsStatusAndTheSavesSoFar) {
  Scratch scratch;
  std::vector<std::string> arguments = {
      "solve",  "--module", GetParam().module, "--cnf", scratch.file("f.cnf", "p cnf 2 1\n1 2 0\n"),
      "--seed", zero_seed,  "--report",        "json"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const Finished run = run_satrun(arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  ASSERT_EQ(lines_of(run.out).size(), 1u) << run.out;
  const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["result"], GetParam().result);
  EXPECT_EQ(report["module_output"], GetParam().module_output);
  EXPECT_EQ(report["fuel_exhausted"], GetParam().fuel_exhausted);
  EXPECT_EQ(report["saves"], 1);
  EXPECT_EQ(report["solved"], true);
  EXPECT_EQ(report["solution"], nlohmann::json::array({1, 2}));
  EXPECT_GT(report["peak_resident_bytes"].get<int64_t>(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SatrunEnding, testing::ValuesIn(endings), satrun_test::CaseName());

// A stopped run reports the fuel the module had committed, and no fuel used:
// a metered module commits only as a function returns, so what a call
// stopped inside one spent is not known (the stand-in charges as it loops,
// and tells its counters on the way out).
TEST(SatrunSolve, ATimeLimitedRunReportsItsCommittedFuelAndTime) {
  Scratch scratch;
  const Finished run = run_satrun({"solve", "--module", LOOPING_MODULE_PATH, "--variables", "5", "--ratio-milli",
                                   "2000", "--seed", zero_seed, "--time-limit", "0.2", "--report", "text"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.out.find("result             time limit\n"), std::string::npos) << run.out;
  const std::size_t committed = run.out.find("fuel committed     ");
  ASSERT_NE(committed, std::string::npos) << run.out;
  EXPECT_GT(std::stoll(run.out.substr(committed + 19)), 0) << run.out;
  const Finished json = run_satrun({"solve", "--module", LOOPING_MODULE_PATH, "--variables", "5", "--ratio-milli",
                                    "2000", "--seed", zero_seed, "--time-limit", "0.2", "--report", "json"});
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_TRUE(report["fuel_used"].is_null()) << json.out;
  EXPECT_GT(report["fuel_committed"].get<int64_t>(), 0) << json.out;
  EXPECT_EQ(report["ending"], "time_limit") << json.out;
  const std::size_t time = run.out.find("time               ");
  ASSERT_NE(time, std::string::npos) << run.out;
  EXPECT_GE(std::stod(run.out.substr(time + 19)), 0.2) << run.out;
}

// In competition form the module's line is a `c` line, like every other
// line but the `s` and `v` lines.
TEST(SatrunSolve, CompetitionFormGivesTheModulesLineAsAComment) {
  Scratch scratch;
  const Finished run =
      run_satrun({"solve", "--module", EXHAUSTING_MODULE_PATH, "--cnf", scratch.file("f.cnf", "p cnf 2 1\n1 2 0\n"),
                  "--seed", zero_seed, "--format", "competition"});
  EXPECT_EQ(run.status, 10);
  for (const std::string& line : lines_of(run.out)) {
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(line[0] == 'c' || line[0] == 's' || line[0] == 'v') << line;
  }
  EXPECT_NE(run.out.find("\nc module_output Runtime signature: 4660\n"), std::string::npos) << run.out;
}

// The competition form's statuses, as SAT tools give them: a run that was
// stopped (time limit, fuel, a signal) has an unknown answer and exits 0
// unless its last save satisfies the formula (10); a module that crashed is
// still an error. Every stand-in saves the all-true assignment first, which
// satisfies `1 2 0` and not `-1 -2 0`.
struct CompetitionEnding {
  const char* name;
  friend void PrintTo(const CompetitionEnding& row, std::ostream* out) { *out << row.name; }
  const char* module;
  const char* cnf;
  std::vector<std::string> options;
  int signal;  // sent once the run has started; 0 for none
  int status;
  const char* s_line;
  std::size_t v_lines;
};

constexpr const char* all_true_fails = "p cnf 2 1\n-1 -2 0\n";
constexpr const char* all_true_holds = "p cnf 2 1\n1 2 0\n";

const CompetitionEnding competition_endings[] = {
    {"time limit unknown", LOOPING_MODULE_PATH, all_true_fails, {"-t", "0.2"}, 0, 0, "s UNKNOWN", 0},
    {"time limit satisfied", LOOPING_MODULE_PATH, all_true_holds, {"--time-limit", "0.2"}, 0, 10, "s SATISFIABLE", 1},
    {"fuel exhausted unknown", EXHAUSTING_MODULE_PATH, all_true_fails, {}, 0, 0, "s UNKNOWN", 0},
    {"SIGTERM unknown", LOOPING_MODULE_PATH, all_true_fails, {}, SIGTERM, 0, "s UNKNOWN", 0},
    {"SIGINT satisfied", LOOPING_MODULE_PATH, all_true_holds, {"-q"}, SIGINT, 10, "s SATISFIABLE", 1},
    {"crash is an error", CRASHING_MODULE_PATH, all_true_holds, {}, 0, 4, "s SATISFIABLE", 1},
    {"no witness", EXHAUSTING_MODULE_PATH, all_true_holds, {"-n"}, 0, 10, "s SATISFIABLE", 0},
    {"no witness, quiet", EXHAUSTING_MODULE_PATH, all_true_holds, {"-q", "--no-witness"}, 0, 10, "s SATISFIABLE", 0},
};

class SatrunCompetitionEnding : public testing::TestWithParam<CompetitionEnding> {};

TEST_P(SatrunCompetitionEnding, ExitsAsSatToolsDo) {
  const CompetitionEnding& row = GetParam();
  Scratch scratch;
  std::vector<std::string> arguments = {"solve", "--module", row.module, scratch.file("f.cnf", row.cnf)};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const Finished run =
      row.signal == 0 ? run_satrun(arguments)
                      : satrun_test::run_satrun_interrupted(arguments, scratch, 1, row.signal, satrun_test::parent_of);
  EXPECT_EQ(run.status, row.status) << run.err;
  std::vector<std::string> s_lines;
  std::size_t v_lines = 0;
  for (const std::string& line : lines_of(run.out)) {
    if (line.rfind("s ", 0) == 0) s_lines.push_back(line);
    v_lines += line.rfind("v ", 0) == 0;
  }
  EXPECT_EQ(s_lines, std::vector<std::string>{row.s_line}) << run.out;
  EXPECT_EQ(v_lines, row.v_lines) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Ways, SatrunCompetitionEnding, testing::ValuesIn(competition_endings),
                         satrun_test::CaseName());

// A report keeps its own statuses for the same endings.
TEST(SatrunSolve, AReportKeepsTheStatusOfAStoppedRun) {
  Scratch scratch;
  const Finished run = run_satrun({"solve", "--module", LOOPING_MODULE_PATH, scratch.file("f.cnf", all_true_fails),
                                   "-t", "0.2", "--report", "json"});
  EXPECT_EQ(run.status, 3) << run.err;
}

struct Interruption {
  const char* name;
  friend void PrintTo(const Interruption& row, std::ostream* out) { *out << row.name; }
  int signal;
  int status;
  const char* result;
};

const Interruption interruptions[] = {
    {"SIGINT", SIGINT, 130, "interrupted by SIGINT"},
    {"SIGTERM", SIGTERM, 143, "interrupted by SIGTERM"},
};

class SatrunInterrupted : public testing::TestWithParam<Interruption> {};

TEST_P(SatrunInterrupted, StopsTheModuleAndStillReports) {
  Scratch scratch;
  const Finished run =
      satrun_test::run_satrun_interrupted({"solve", "--module", LOOPING_MODULE_PATH, "--variables", "5",
                                           "--ratio-milli", "2000", "--seed", zero_seed, "--report", "json"},
                                          scratch, 1, GetParam().signal, satrun_test::parent_of);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["result"], GetParam().result);
  EXPECT_EQ(report["saves"], 1);
  const std::vector<pid_t> runs = satrun_test::started_runs(scratch);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(satrun_test::eventually([&] { return !satrun_test::is_running(runs[0]); }));
}

INSTANTIATE_TEST_SUITE_P(Signals, SatrunInterrupted, testing::ValuesIn(interruptions), satrun_test::CaseName());

// Every decision of the solver derives from the seed, so the generated
// formula of the zero seed at 20 variables and ratio 3000 always ends with
// the same saved assignment, found on the third flip.
// The module's own initial budget of 10000 runs out before the search
// starts, so the run gets a budget of its own.
TEST(SatrunSolve, SolvesTheGeneratedExample) {
  const Finished run = run_satrun({"solve", "--seed", zero_seed, "--variables", "20", "--ratio-milli", "3000", "--fuel",
                                   ample_fuel, "--report", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = last_json_line(run.out);
  EXPECT_EQ(report["saves"], 2);
  EXPECT_EQ(report["solved"], true);
  EXPECT_EQ(report["solution"], nlohmann::json::array({1, 2, 8, 9, 10, 11, 13, 14}));
}

}  // namespace
