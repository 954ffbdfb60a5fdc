// `satrun verify`, `generate` and `help`, and what satrun says about bad
// arguments and bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::lines_of;
using satrun_test::run_satrun;
using satrun_test::Scratch;
using satrun_test::zero_seed;

constexpr const char* formula = "c f\np cnf 4 3\n1 2 0\n-1 3\n4 0\n-2 -3 -4 0\n";

struct Verdict {
  const char* name;
  friend void PrintTo(const Verdict& row, std::ostream* out) { *out << row.name; }
  const char* solution;
  int status;
  const char* says;
};

const Verdict verdicts[] = {
    {"v lines that satisfy", "s SATISFIABLE\nv 1 -2 3 4 0\n", 0, "satisfied: the assignment satisfies all 3 clauses"},
    {"true list that satisfies", "1 3 4\n", 0, "satisfied: the assignment satisfies all 3 clauses"},
    {"second clause fails", "v 1 -2 -3 -4 0\n", 1, "not satisfied: clause 2 of 3 (F line 4): -1 3 4 0\n"},
    {"all false fails the first", "\n", 1, "not satisfied: clause 1 of 3 (F line 3): 1 2 0\n"},
    {"third clause fails", "[1, 2, 3, 4]", 1, "not satisfied: clause 3 of 3 (F line 6): -2 -3 -4 0\n"},
};

class SatrunVerify : public testing::TestWithParam<Verdict> {};

TEST_P(SatrunVerify, NamesTheFirstFailingClause) {
  Scratch scratch;
  const std::string cnf = scratch.file("f.cnf", formula);
  const Finished run = run_satrun({"verify", "--cnf", cnf, "--solution", scratch.file("s", GetParam().solution)});
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  std::string says = GetParam().says;
  if (says.find('F') != std::string::npos) says.replace(says.find('F'), 1, cnf);
  EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Solutions, SatrunVerify, testing::ValuesIn(verdicts), satrun_test::CaseName());

// A solve's own outputs, JSON report or competition lines, verified against
// the formula that generate wrote.
TEST(SatrunVerify, ConfirmsWhatSolveFound) {
  Scratch scratch;
  const Finished generated = run_satrun({"generate", "--seed", zero_seed, "--variables", "20", "--ratio-milli", "3000"});
  ASSERT_EQ(generated.status, 0) << generated.err;
  const std::string cnf = scratch.file("f.cnf", generated.out);
  for (const char* format : {"--report=json", "--format=competition"}) {
    const Finished solved =
        run_satrun({"solve", "--cnf", cnf, "--seed", zero_seed, "--fuel", "2000000000", format});
    ASSERT_TRUE(solved.status == 0 || solved.status == 10) << solved.err;
    const Finished verified = run_satrun({"verify", "--cnf", cnf, "--solution", scratch.file("s", solved.out)});
    EXPECT_EQ(verified.status, 0) << format << "\n" << verified.out << verified.err;
  }
}

// The generator's fixed vectors: the zero seed at 20 variables and ratio
// 4267 gives 85 clauses from [3, 16, 18] to [-1, 7, 6]; the seed whose byte k
// is k gives 42 clauses at 10 variables.
TEST(SatrunGenerate, WritesTheKnownInstancesAsDimacs) {
  struct Vector {
    std::string seed, variables, first, second, last, header;
  };
  std::string counting_seed;
  for (int k = 0; k < 32; ++k) counting_seed += "0123456789abcdef"[k / 16], counting_seed += "0123456789abcdef"[k % 16];
  const Vector vectors[] = {
      {zero_seed, "20", "3 16 18 0", "-19 -19 -18 0", "-1 7 6 0", "p cnf 20 85"},
      {counting_seed, "10", "-5 1 7 0", "-1 3 -7 0", "-6 9 -7 0", "p cnf 10 42"},
  };
  for (const Vector& vector : vectors) {
    const Finished run = run_satrun({"generate", "--seed", vector.seed, "--variables", vector.variables,
                                     "--ratio-milli", "4267"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "c satrun generate seed " + vector.seed + " variables " + vector.variables +
                            " ratio-milli 4267");
    EXPECT_EQ(lines[1], vector.header);
    EXPECT_EQ(lines[2], vector.first);
    EXPECT_EQ(lines[3], vector.second);
    EXPECT_EQ(lines.back(), vector.last);
  }
}

TEST(SatrunGenerate, JsonFormIsTheChallengeRecord) {
  const Finished run = run_satrun({"generate", "--seed", zero_seed, "--variables", "20", "--ratio-milli", "4267",
                                   "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json challenge = nlohmann::json::parse(run.out);
  EXPECT_EQ(challenge["seed"], zero_seed);
  EXPECT_EQ(challenge["variable_count"], 20);
  ASSERT_EQ(challenge["clauses"].size(), 85u);
  EXPECT_EQ(challenge["clauses"][0], nlohmann::json::array({3, 16, 18}));
}

TEST(SatrunGenerate, RefusesADifficultyTheGeneratorRejects) {
  const Finished run = run_satrun({"generate", "--seed", zero_seed, "--variables", "0", "--ratio-milli", "4267"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("satrun: "), std::string::npos);
}

TEST(SatrunHelp, CallsTheModulesHelp) {
  const Finished run = run_satrun({"help", "--module", METERED_MODULE_PATH});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No help information available.\n");
}

struct Misuse {
  const char* name;
  friend void PrintTo(const Misuse& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  const char* says;  // part of the message on standard error
};

const Misuse misuses[] = {
    {"no command", {}, "satrun: "},
    {"unknown command", {"frobnicate"}, "satrun: "},
    {"solve without seed", {"solve", "--variables", "20", "--ratio-milli", "3000"}, "--seed"},
    {"short seed", {"solve", "--seed", "00", "--variables", "20", "--ratio-milli", "3000"}, "64 hex digits"},
    {"solve without a challenge", {"solve", "--seed", std::string(64, '0')}, "--cnf FILE or --variables N"},
    {"both forms", {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--variables", "2", "--ratio-milli", "1"},
     "excludes"},
    {"missing cnf file", {"solve", "--seed", std::string(64, '0'), "--cnf", "/nonexistent/f.cnf"},
     "cannot open /nonexistent/f.cnf"},
    {"both hyperparameter options",
     {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--hyperparameters", "{}", "--hyperparameters-file", "y"},
     "excludes"},
    {"unknown report", {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--report", "xml"}, "--report"},
    {"negative fuel text", {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--fuel", "lots"}, "--fuel"},
    {"module that is not there", {"help", "--module", "/nonexistent/libx.so"}, "cannot load module /nonexistent/libx.so"},
    {"module without help", {"help", "--module", HELPLESS_MODULE_PATH}, "does not export the symbol 'help'"},
    {"verify without solution", {"verify", "--cnf", "x"}, "--solution"},
    {"both inputs from standard input", {"verify", "--cnf", "-", "--solution", "-"}, "cannot both be standard input"},
    {"backwards seed range", {"bench", "--seeds", "5..2", "--variables", "20", "--ratio-milli", "3000"}, "5..2"},
    {"zero threads", {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000", "--threads", "0"},
     "--threads"},
    {"zero variables", {"bench", "--seeds", "1", "--variables", "0", "--ratio-milli", "3000"}, "at least 1 variable"},
    {"plot file that cannot be written",
     {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000", "--plot", "/nonexistent/p.svg"},
     "cannot write /nonexistent/p.svg"},
    {"instance beyond this machine's memory",
     {"generate", "--seed", std::string(64, '0'), "--variables", "2147483646", "--ratio-milli", "4294967295"},
     "more than this machine has"},
    {"bad ratio list", {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000,,4000"}, "bad list item"},
};

class SatrunMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(SatrunMisuse, GetsAClearMessageAndStatusTwo) {
  const Finished run = run_satrun(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Arguments, SatrunMisuse, testing::ValuesIn(misuses), satrun_test::CaseName());

// Output that cannot reach its destination is a lost report, never a
// success: each command below prints something on standard output, sent
// here to a device that refuses every write.
struct LostOutput {
  const char* name;
  friend void PrintTo(const LostOutput& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
};

const LostOutput lost_outputs[] = {
    {"generate", {"generate", "--seed", std::string(64, '0'), "--variables", "20", "--ratio-milli", "3000"}},
    {"solve report",
     {"solve", "--seed", std::string(64, '0'), "--variables", "20", "--ratio-milli", "3000", "--fuel", "2000000000"}},
    {"usage", {"--help"}},
};

class SatrunFullDisk : public testing::TestWithParam<LostOutput> {};

TEST_P(SatrunFullDisk, ExitsFiveWithAMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  std::string command;
  if (*SATRUN_LAUNCHER) command = std::string(SATRUN_LAUNCHER) + " ";
  command += satrun_test::quoted(SATRUN_PATH);
  for (const std::string& argument : GetParam().arguments) command += " " + satrun_test::quoted(argument);
  Scratch scratch;
  command += " > /dev/full 2> " + satrun_test::quoted(scratch.path("err"));
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(satrun_test::slurp(scratch.path("err")).find("satrun: standard output could not be written"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Commands, SatrunFullDisk, testing::ValuesIn(lost_outputs), satrun_test::CaseName());

TEST(SatrunSolve, NamesFileAndLineOfMalformedDimacs) {
  Scratch scratch;
  const std::string cnf = scratch.file("bad.cnf", "p cnf 3 2\n1 2 0\n3 y 0\n");
  for (const char* command : {"solve", "verify"}) {
    std::vector<std::string> arguments = {command, "--cnf", cnf};
    if (std::string(command) == "solve") arguments.insert(arguments.end(), {"--seed", zero_seed});
    else arguments.insert(arguments.end(), {"--solution", scratch.file("s", "1\n")});
    const Finished run = run_satrun(arguments);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.err, "satrun: " + cnf + ":3: 'y' is not a literal\n") << command;
  }
}

}  // namespace
