// `satrun verify`, `generate`, `help` and `module-help`, and what satrun says about bad
// arguments and bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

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
  // GoogleTest finds this by argument-dependent lookup and prints the row's name when a case
  // fails; without it the failure would show the struct's raw bytes.
  friend void PrintTo(const Verdict& row, std::ostream* out) { *out << row.name; }
  const char* solution;
  int status;
  // A part of standard output. A capital F stands for the path of the formula file, which is known
  // only once the test has written it.
  const char* says;
};

// The rows cover the forms a solution may take: v lines, a bare list of literals, nothing at all,
// and a JSON array. A variable that is not listed counts as false: "1 3 4" satisfies clause 3
// through -2, and the empty solution leaves both literals of clause 1 false. With 1 true and the
// rest false, clause 1 holds and -1 3 4 is the first to fail; with all four true, only -2 -3 -4
// fails.
const Verdict verdicts[] = {
    {"v lines that satisfy", "s SATISFIABLE\nv 1 -2 3 4 0\n", 0, "satisfied: the assignment satisfies all 3 clauses"},
    {"true list that satisfies", "1 3 4\n", 0, "satisfied: the assignment satisfies all 3 clauses"},
    {"second clause fails", "v 1 -2 -3 -4 0\n", 1, "not satisfied: clause 2 of 3 (F line 4): -1 3 4 0\n"},
    {"all false fails the first", "\n", 1, "not satisfied: clause 1 of 3 (F line 3): 1 2 0\n"},
    {"third clause fails", "[1, 2, 3, 4]", 1, "not satisfied: clause 3 of 3 (F line 6): -2 -3 -4 0\n"},
};

class SatrunVerify : public testing::TestWithParam<Verdict> {};

// Exit status 0 means satisfied and 1 means not satisfied, so a script can tell the verdict
// without reading the text.
TEST_P(SatrunVerify, NamesTheFirstFailingClause) {
  Scratch scratch;
  const std::string cnf = scratch.file("f.cnf", formula);
  const Finished run = run_satrun({"verify", "--cnf", cnf, "--solution", scratch.file("s", GetParam().solution)});
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  std::string says = GetParam().says;
  // Only the first F is replaced, so a row's text must have no capital F before the placeholder.
  // The check is needed because the satisfied rows have none, and replace at npos would throw
  // std::out_of_range.
  if (says.find('F') != std::string::npos) says.replace(says.find('F'), 1, cnf);
  EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
}

// These cases run under the suite name Solutions/SatrunVerify, so the plain TEST of SatrunVerify
// below does not clash with them.
INSTANTIATE_TEST_SUITE_P(Solutions, SatrunVerify, testing::ValuesIn(verdicts), satrun_test::CaseName());

// A solve's own outputs, JSON report or competition lines, verified against
// the formula that generate wrote.
TEST(SatrunVerify, ConfirmsWhatSolveFound) {
  Scratch scratch;
  const Finished generated =
      run_satrun({"generate", "--seed", zero_seed, "--variables", "20", "--ratio-milli", "3000"});
  ASSERT_EQ(generated.status, 0) << generated.err;
  // satrun's own DIMACS text goes back in unchanged, with its leading comment line, so this also
  // checks that solve and verify read what generate writes.
  const std::string cnf = scratch.file("f.cnf", generated.out);
  for (const char* format : {"--report=json", "--format=competition"}) {
    const Finished solved = run_satrun({"solve", "--cnf", cnf, "--seed", zero_seed, "--fuel", "2000000000", format});
    // Both success codes are accepted because the two forms differ: a solved instance ends with 0
    // in the report form and with 10 in the competition form.
    ASSERT_TRUE(solved.status == 0 || solved.status == 10) << solved.err;
    // The whole output of solve is handed over as the solution, so verify has to find the
    // assignment within the report or among the competition lines itself.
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
  // Each byte k becomes two hex digits, the high half first: k = 10 gives "0a" and k = 31 gives
  // "1f", 64 digits in all. The comma joins both appends into the single statement of the loop.
  for (int k = 0; k < 32; ++k) counting_seed += "0123456789abcdef"[k / 16], counting_seed += "0123456789abcdef"[k % 16];
  // The clause count is variables times ratio-milli over 1000, rounded down: 20 * 4267 / 1000 =
  // 85.34 gives 85, and 10 * 4267 / 1000 = 42.67 gives 42. The clause -19 -19 -18 shows that the
  // generator may repeat a literal within a clause, and that the repeat has to be written out as
  // it is.
  const Vector vectors[] = {
      {zero_seed, "20", "3 16 18 0", "-19 -19 -18 0", "-1 7 6 0", "p cnf 20 85"},
      {counting_seed, "10", "-5 1 7 0", "-1 3 -7 0", "-6 9 -7 0", "p cnf 10 42"},
  };
  for (const Vector& vector : vectors) {
    const Finished run =
        run_satrun({"generate", "--seed", vector.seed, "--variables", vector.variables, "--ratio-milli", "4267"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    // The checks below index up to lines[3], so a shorter output must stop the test here.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "c satrun generate seed " + vector.seed + " variables " + vector.variables + " ratio-milli 4267");
    EXPECT_EQ(lines[1], vector.header);
    EXPECT_EQ(lines[2], vector.first);
    EXPECT_EQ(lines[3], vector.second);
    EXPECT_EQ(lines.back(), vector.last);
  }
}

// In this form a clause is an array of its literals without the closing 0 of DIMACS, and the seed
// is given back as its 64 hex digits. The instance is the first of the known ones above, so the
// count of 85 and the first clause must agree with the DIMACS form.
TEST(SatrunGenerate, JsonFormIsTheChallengeRecord) {
  const Finished run =
      run_satrun({"generate", "--seed", zero_seed, "--variables", "20", "--ratio-milli", "4267", "--format", "json"});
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

// `satrun help` is satrun's own, the same text as --help; the module's
// help is `satrun module-help`.
struct HelpTopic {
  const char* name;
  friend void PrintTo(const HelpTopic& row, std::ostream* out) { *out << row.name; }
  // Two ways to ask for the same text; the test requires their outputs to be equal to the byte.
  std::vector<std::string> help, dash_help;
  const char* usage;
  const char* names;  // an option the text must list
};

// The verify row asks with -h, so the short form of the flag is covered as well.
const HelpTopic help_topics[] = {
    {"satrun", {"help"}, {"--help"}, "Usage: satrun [OPTIONS] SUBCOMMAND", "module-help"},
    {"solve", {"help", "solve"}, {"solve", "--help"}, "Usage: satrun solve [OPTIONS] [FILE]", "-t,--time-limit"},
    {"verify", {"help", "verify"}, {"verify", "-h"}, "Usage: satrun verify [OPTIONS] [CNF] [SOLUTION]", "--solution"},
    {"summary", {"help", "summary"}, {"summary", "--help"}, "Usage: satrun summary [OPTIONS] [FILES...]", "--lines"},
    {"module-help", {"help", "module-help"}, {"module-help", "--help"}, "Usage: satrun module-help", "--module"},
};

class SatrunHelpTopic : public testing::TestWithParam<HelpTopic> {};

TEST_P(SatrunHelpTopic, IsSatrunsOwnHelp) {
  const Finished help = run_satrun(GetParam().help);
  const Finished dash_help = run_satrun(GetParam().dash_help);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, dash_help.out);
  EXPECT_NE(help.out.find(GetParam().usage), std::string::npos) << help.out;
  EXPECT_NE(help.out.find(GetParam().names), std::string::npos) << help.out;
  // This is the text the metered module prints as its help, so finding it here would mean that the
  // module had been asked instead of satrun.
  EXPECT_EQ(help.out.find("No help information"), std::string::npos) << help.out;
}

INSTANTIATE_TEST_SUITE_P(Topics, SatrunHelpTopic, testing::ValuesIn(help_topics), satrun_test::CaseName());

// Every option of every command says its default, or that it is required,
// or is a flag: a person reads the defaults where the options are listed.
TEST(SatrunHelp, ShowsEachOptionsDefault) {
  for (const char* command : {"solve", "generate", "verify", "bench", "plot", "summary", "module-help", "replay"}) {
    const Finished help = run_satrun({"help", command});
    ASSERT_EQ(help.status, 0) << help.err;
    const auto lines = lines_of(help.out);
    bool in_options = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The flag is never cleared, so option lines in sections after this heading are checked too.
      if (lines[i] == "Options:") in_options = true;
      // rfind with position 0 tests whether the line starts with the text. An option line has
      // exactly two blanks before its dash, which leaves out the deeper-indented description
      // lines.
      if (!in_options || lines[i].rfind("  -", 0) != 0 || lines[i].find("--help") != std::string::npos) continue;
      // The names and the value's type come first, the description after
      // a run of blanks, or on the next line; a flag has no type.
      std::string entry = lines[i];
      // The part from column 2 up to the next two blanks holds the names and the type.
      // "-q,--quiet" has no blank in it and is a flag, while "-t,--time-limit" followed by a type
      // has one. When no two blanks follow, npos - 2 is still far beyond the line's length, so
      // substr takes the rest of the line.
      const bool flag = entry.substr(2, entry.find("  ", 2) - 2).find(' ') == std::string::npos;
      // Only one following line is joined, so a default must be told on the option's own line or
      // on the one right after it.
      if (i + 1 < lines.size() && lines[i + 1].rfind("     ", 0) == 0) entry += lines[i + 1];
      const bool told = entry.find("default") != std::string::npos || entry.find("REQUIRED") != std::string::npos ||
                        entry.find("the same as") != std::string::npos;
      EXPECT_TRUE(flag || told) << command << ": " << entry;
    }
  }
}

TEST(SatrunHelp, NamesTheNearestCommandToAnUnknownOne) {
  const Finished run = run_satrun({"help", "slove"});
  EXPECT_EQ(run.status, 2);
  // The whole message is compared, since the suggestion is the point of this test; standard output
  // must stay empty so that a reader of it does not take the error for help.
  EXPECT_EQ(run.err, "satrun help: unknown command 'slove' (did you mean 'solve'?)\n");
  EXPECT_EQ(run.out, "");
}

TEST(SatrunHelp, CallsTheModulesHelp) {
  const Finished run = run_satrun({"module-help", "--module", METERED_MODULE_PATH});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No help information available.\n");
}

struct Misuse {
  const char* name;
  friend void PrintTo(const Misuse& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  const char* says;  // part of the message on standard error
};

// The number rows sit just outside their ranges: 18446744073709551616 is 2^64, 9223372036854775808
// is 2^63, -9223372036854775809 is one below -2^63, and 4294967296 is 2^32. The memory row has
// both values at their upper limits, so it passes the range checks and asks for about 9.2 * 10^15
// clauses. The row "option far from any" ends in a newline right after the name, which proves that
// no suggestion follows.
const Misuse misuses[] = {
    {"no command", {}, "satrun: "},
    {"unknown command", {"frobnicate"}, "satrun: "},
    {"short hex seed",
     {"solve", "--seed", "0x00", "--variables", "20", "--ratio-milli", "3000"},
     "--seed: expected 64 hex digits or an integer, got '0x00'"},
    {"seed beyond 64 bits",
     {"generate", "--seed", "18446744073709551616", "--variables", "2", "--ratio-milli", "1"},
     "--seed: expected 64 hex digits or an integer"},
    {"solve without a file reads standard input",
     {"solve", "--seed", std::string(64, '0')},
     "<stdin>: no 'p cnf VARIABLES CLAUSES' header"},
    {"both forms",
     {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--variables", "2", "--ratio-milli", "1"},
     "excludes"},
    {"missing cnf file",
     {"solve", "--seed", std::string(64, '0'), "--cnf", "/nonexistent/f.cnf"},
     "cannot open /nonexistent/f.cnf"},
    {"both hyperparameter options",
     {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--hyperparameters", "{}", "--hyperparameters-file", "y"},
     "excludes"},
    {"unknown report", {"solve", "--seed", std::string(64, '0'), "--cnf", "x", "--report", "xml"}, "--report"},
    {"fuel as words", {"solve", "--cnf", "x", "--fuel", "lots"}, "--fuel: expected a 64-bit integer"},
    {"fuel in exponent form", {"solve", "--cnf", "x", "--fuel", "1e9"}, "--fuel: expected a 64-bit integer"},
    {"fuel in hex", {"solve", "--cnf", "x", "--fuel", "0x10"}, "--fuel: expected a 64-bit integer"},
    {"fuel above 64 bits", {"solve", "--cnf", "x", "--fuel", "9223372036854775808"}, "--fuel: expected a 64-bit"},
    {"fuel below 64 bits", {"solve", "--cnf", "x", "--fuel", "-9223372036854775809"}, "--fuel: expected a 64-bit"},
    {"negative variables",
     {"solve", "--variables", "-1", "--ratio-milli", "3000"},
     "--variables: expected an integer from 1 to 2147483646, got '-1'"},
    {"variables beyond 64 bits",
     {"generate", "--variables", "18446744073709551616", "--ratio-milli", "3000"},
     "--variables: expected an integer from 1 to 2147483646, got '18446744073709551616'"},
    {"variables the generator refuses",
     {"generate", "--variables", "2147483647", "--ratio-milli", "3000"},
     "--variables: expected an integer from 1 to 2147483646"},
    {"no variables", {"generate", "--variables", "0", "--ratio-milli", "3000"}, "--variables: expected an integer"},
    {"ratio beyond 32 bits",
     {"solve", "--variables", "20", "--ratio-milli", "4294967296"},
     "--ratio-milli: expected an integer from 0 to 4294967295"},
    {"threads in hex",
     {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000", "--threads", "0x2"},
     "--threads: expected an integer from 1 to 4096"},
    {"mistyped option", {"solve", "--fule", "100"}, "satrun solve: unknown option '--fule' (did you mean '--fuel'?)"},
    {"mistyped option with value",
     {"bench", "--seed=1"},
     "satrun bench: unknown option '--seed' (did you mean '--seeds'?)"},
    {"option far from any", {"verify", "--colour"}, "satrun verify: unknown option '--colour'\n"},
    {"mistyped command", {"slove"}, "satrun: unknown command 'slove' (did you mean 'solve'?)"},
    {"module that is not there",
     {"module-help", "--module", "/nonexistent/libx.so"},
     "--module: cannot open module /nonexistent/libx.so: No such file or directory"},
    {"bare module name not in this folder",
     {"module-help", "--module", "libnative_sat.so"},
     "--module: cannot open module libnative_sat.so: No such file or directory"},
    {"module that is a folder",
     {"solve", "--module", "/", "--cnf", "x"},
     "--module: cannot open module /: it is a folder"},
    {"bench module that is not there",
     {"bench", "--seeds", "1", "--variables", "2", "--ratio-milli", "1", "--module", METERED_MODULE_PATH,
      "/nonexistent/liby.so"},
     "--module: cannot open module /nonexistent/liby.so"},
    {"module without help", {"module-help", "--module", HELPLESS_MODULE_PATH}, "does not export the symbol 'help'"},
    {"verify without solution", {"verify", "--cnf", "x"}, "--solution"},
    {"both inputs from standard input", {"verify", "--cnf", "-", "--solution", "-"}, "cannot both be standard input"},
    {"backwards seed range", {"bench", "--seeds", "5..2", "--variables", "20", "--ratio-milli", "3000"}, "5..2"},
    {"zero threads",
     {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000", "--threads", "0"},
     "--threads"},
    {"zero variables", {"bench", "--seeds", "1", "--variables", "0", "--ratio-milli", "3000"}, "at least 1 variable"},
    {"plot file that cannot be written",
     {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000", "--plot", "/nonexistent/p.svg"},
     "cannot write /nonexistent/p.svg"},
    {"instance beyond this machine's memory",
     {"generate", "--seed", std::string(64, '0'), "--variables", "2147483646", "--ratio-milli", "4294967295"},
     "more than this machine's"},
    {"bad ratio list", {"bench", "--seeds", "1", "--variables", "20", "--ratio-milli", "3000,,4000"}, "bad list item"},
};

class SatrunMisuse : public testing::TestWithParam<Misuse> {};

// Status 2 is shared by all these mistakes, so the text in says is what shows that the intended
// one was caught. For instance, the file "x" is not created here, and the fuel rows that name it
// must still complain about --fuel.
TEST_P(SatrunMisuse, GetsAClearMessageAndStatusTwo) {
  const Finished run = run_satrun(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  // Nothing may be printed before the refusal: the bench with an unwritable plot file, for one,
  // must fail before it gives any results.
  EXPECT_TRUE(run.out.empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Arguments, SatrunMisuse, testing::ValuesIn(misuses), satrun_test::CaseName());

// Without --seed a command uses the seed of integer 0; an integer k names
// the seed whose first 8 bytes are k, little-endian, as bench --seeds has it.
TEST(SatrunSeed, DefaultsToZeroAndTakesIntegers) {
  const std::vector<std::string> difficulty = {"--variables", "20", "--ratio-milli", "3000"};
  auto generate = [&](const std::vector<std::string>& seed) {
    // Without -q the first line names the seed, and outputs for two seeds would differ by that
    // line alone. With it, the inequality at the end can hold only if the instances themselves
    // differ.
    std::vector<std::string> arguments = {"generate", "-q"};
    arguments.insert(arguments.end(), seed.begin(), seed.end());
    arguments.insert(arguments.end(), difficulty.begin(), difficulty.end());
    const Finished run = run_satrun(arguments);
    // This has to be EXPECT: ASSERT returns without a value, which does not compile in a lambda
    // that returns a string.
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  EXPECT_EQ(generate({}), generate({"--seed", zero_seed}));
  EXPECT_EQ(generate({"--seed", "0"}), generate({"--seed", zero_seed}));
  // 42 is 0x2a, which little-endian order puts in the first byte; the other 31 bytes are zero and
  // take 62 digits.
  const std::string seed_42 = "2a" + std::string(62, '0');
  EXPECT_EQ(generate({"--seed", "42"}), generate({"--seed", seed_42}));
  EXPECT_NE(generate({"--seed", "42"}), generate({}));
}

// The module's digest is computed here from the file's bytes, independently
// of satrun.
TEST(SatrunVersion, NamesVersionBuildTargetAndModule) {
  // No module is named here, so the last line describes the default one, whose digest must equal
  // that of the file at METERED_MODULE_PATH.
  const Finished run = run_satrun({"--version"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("satrun [0-9]+\\.[0-9]+\\.[0-9]+"))) << lines[0];
  EXPECT_EQ(lines[1].rfind("build   clang ", 0), 0u) << lines[1];
#if defined(__aarch64__)
  EXPECT_EQ(lines[2], "target  aarch64-linux");
#else
  EXPECT_EQ(lines[2], "target  x86_64-linux");
#endif
  std::ifstream module(METERED_MODULE_PATH, std::ios::binary);
  uint64_t digest = 0xcbf29ce484222325ULL;
  // FNV-1a takes the exclusive or before the multiplication, and the product wraps modulo 2^64.
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
  // change the upper bits. The unformatted get also reads bytes that look like white space, which
  // >> would skip.
  for (char c; module.get(c);) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  // Sixteen digits and the closing null; the format pads with zeros on the left, so a digest with
  // a small top part keeps its full width.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  EXPECT_NE(lines[3].find(std::string(", FNV-1a ") + hex + ")"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].rfind("module  ", 0), 0u);
}

// A module named without a folder is the file in the current folder.
TEST(SatrunModule, ABareNameIsTheFileInTheCurrentFolder) {
  Scratch scratch;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::copy_file(METERED_MODULE_PATH, scratch.path("libx.so"));
  // The current folder belongs to the whole process and the child inherits it. The copy is made
  // before the change so that a relative module path still resolves, and the old folder is
  // restored before the checks, while the scratch folder still exists.
  std::filesystem::current_path(scratch.path(""));
  const Finished run = run_satrun({"module-help", "--module", "libx.so"});
  std::filesystem::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No help information available.\n");
}

// The competition form is the default, as SAT users and their scripts expect;
// a report is asked for, and cannot be asked for beside the competition form.
TEST(SatrunSolve, GivesTheCompetitionFormByDefault) {
  Scratch scratch;
  const std::string cnf = scratch.file("f.cnf", formula);
  const Finished solved = run_satrun({"solve", cnf});
  // 10 is the SAT competition's exit status for a satisfiable formula; the JSON report of the same
  // solve ends with 0 instead.
  EXPECT_EQ(solved.status, 10) << solved.err;
  const auto lines = lines_of(solved.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "s SATISFIABLE"), 1) << solved.out;
  // An empty line fails as well, because line[0] of an empty string is the null character.
  for (const std::string& line : lines) EXPECT_TRUE(line[0] == 'c' || line[0] == 's' || line[0] == 'v') << line;
  const Finished json = run_satrun({"solve", cnf, "--report", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["solved"], true);
  const Finished both = run_satrun({"solve", cnf, "--report", "json", "--format", "competition"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

// -q leaves what a program reads and drops what a person reads.
TEST(SatrunQuiet, KeepsOnlyTheAnswer) {
  Scratch scratch;
  const std::string cnf = scratch.file("f.cnf", formula);
  const std::string good = scratch.file("good", "1 3 4\n"), bad = scratch.file("bad", "\n");
  // With -q the exit status is the whole answer of verify: 0 for the satisfying list, 1 for the
  // empty one, and no text for either.
  for (const auto& [solution, status] : {std::pair{good, 0}, std::pair{bad, 1}}) {
    const Finished verified = run_satrun({"verify", "-q", "--cnf", cnf, "--solution", solution});
    EXPECT_EQ(verified.status, status) << verified.err;
    EXPECT_EQ(verified.out, "");
  }
  const Finished generated =
      run_satrun({"generate", "--quiet", "--seed", "1", "--variables", "5", "--ratio-milli", "2000"});
  // The header must come first, without the comment line that names the seed; 5 variables at ratio
  // 2000 give 10 clauses.
  EXPECT_EQ(generated.out.rfind("p cnf 5 10\n", 0), 0u) << generated.out;
  const Finished solved = run_satrun({"solve", "-q", "--cnf", cnf, "--format", "competition"});
  EXPECT_EQ(solved.status, 10) << solved.err;
  const auto lines = lines_of(solved.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "s SATISFIABLE");
  for (const std::string& line : lines) EXPECT_TRUE(line[0] == 's' || line[0] == 'v') << line;
  const Finished bench = run_satrun({"bench", "-q", "--seeds", "0..1", "--variables", "5", "--ratio-milli", "2000"});
  EXPECT_EQ(bench.status, 0) << bench.err;
  EXPECT_EQ(bench.err, "");
  // The range 0..1 includes both ends, so there are two jobs and one line for each, with no
  // summary after them.
  EXPECT_EQ(lines_of(bench.out).size(), 2u) << bench.out;
}

// Output that cannot reach its destination is a lost report, never a
// success: each command below prints something on standard output, sent
// here to a device that refuses every write.
struct LostOutput {
  const char* name;
  friend void PrintTo(const LostOutput& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
};

// The first row has 60 clauses, few enough to sit in an output buffer until the end, so the
// failure may show only at the last flush. The second has 200000 * 4000 / 1000 = 800000 clauses,
// so writes fail while most are still to come. Both must be noticed.
const LostOutput lost_outputs[] = {
    {"generate", {"generate", "--seed", std::string(64, '0'), "--variables", "20", "--ratio-milli", "3000"}},
    {"generate, lost before the end",
     {"generate", "--seed", std::string(64, '0'), "--variables", "200000", "--ratio-milli", "4000"}},
    {"solve report",
     {"solve", "--seed", std::string(64, '0'), "--variables", "20", "--ratio-milli", "3000", "--fuel", "2000000000"}},
    {"usage", {"--help"}},
    {"module help", {"module-help", "--module", METERED_MODULE_PATH}},
};

class SatrunFullDisk : public testing::TestWithParam<LostOutput> {};

TEST_P(SatrunFullDisk, ExitsFiveWithAMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  std::string command;
  // The launcher is left unquoted so that the shell splits it into a program and its arguments; it
  // may be empty, and then satrun is run directly. The path and the arguments are quoted to stay
  // single words.
  if (*SATRUN_LAUNCHER) command = std::string(SATRUN_LAUNCHER) + " ";
  command += satrun_test::quoted(SATRUN_PATH);
  for (const std::string& argument : GetParam().arguments) command += " " + satrun_test::quoted(argument);
  Scratch scratch;
  command += " > /dev/full 2> " + satrun_test::quoted(scratch.path("err"));
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code. WEXITSTATUS has a meaning only after a
  // normal exit, so a run ended by a signal must stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(satrun_test::slurp(scratch.path("err")).find("satrun: standard output could not be written"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Commands, SatrunFullDisk, testing::ValuesIn(lost_outputs), satrun_test::CaseName());

TEST(SatrunSolve, NamesFileAndLineOfMalformedDimacs) {
  Scratch scratch;
  // The bad token is on the third line of the file, counted from 1 with the header included, which
  // is where the ":3:" of the expected message comes from.
  const std::string cnf = scratch.file("bad.cnf", "p cnf 3 2\n1 2 0\n3 y 0\n");
  for (const char* command : {"solve", "verify"}) {
    std::vector<std::string> arguments = {command, "--cnf", cnf};
    // verify refuses to run without a solution, also with status 2, so it gets a well-formed one;
    // the malformed formula is then the only thing left to complain about.
    if (std::string(command) == "solve")
      arguments.insert(arguments.end(), {"--seed", zero_seed});
    else
      arguments.insert(arguments.end(), {"--solution", scratch.file("s", "1\n")});
    const Finished run = run_satrun(arguments);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.err, "satrun: " + cnf + ":3: 'y' is not a literal\n") << command;
  }
}

}  // namespace
