/*
 * Checks how the host judges an assignment against clauses and how it reads one from text. Three
 * tables drive three parameterised tests: the first builds a challenge from a row's clauses and
 * compares the index of the first clause that fails, the second parses texts that must be accepted
 * and compares both values and form, the third parses texts that must be refused and compares the
 * whole error message. The two parsing tests pass the text, with s.txt as the name that messages
 * quote and 4 as the number of variables, so rows and arguments must change together.
 */
#include <gtest/gtest.h>

#include "tests/host/case_name.h"

#include "host/assignment_check.h"
#include "host/challenge_records.h"
#include "host/input_error.h"

namespace {

struct Check {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in failures
  // instead of its raw bytes.
  friend void PrintTo(const Check& row, std::ostream* out) { *out << row.name; }
  std::vector<std::vector<int32_t>> clauses;
  std::vector<uint8_t> assignment;
  // Zero-based index of the first clause that fails, empty when all hold. With variables 1 and 2
  // both true, {1}, {-1, 2}, {-2}, {-1} gives 2: the last clause fails too but comes later.
  std::optional<std::size_t> failing;
};

// The edge cases of the challenge's records: an empty formula holds under
// every assignment; [2, 14, -14] always holds; [-19, -19, -18] holds exactly
// when 19 or 18 is false.
const Check checks[] = {
    {"no clauses", {}, {}, std::nullopt},
    {"tautology holds when both are false", {{2, 14, -14}}, std::vector<uint8_t>(20, 0), std::nullopt},
    {"tautology holds when both are true", {{2, 14, -14}}, std::vector<uint8_t>(20, 1), std::nullopt},
    {"repeated literal with both true", {{-19, -19, -18}}, std::vector<uint8_t>(20, 1), 0},
    {"repeated literal with 18 false",
     {{-19, -19, -18}},
     [] {
       std::vector<uint8_t> v(20, 1);
       // Variable n sits at index n - 1, so this makes 18 false; both -19 literals stay false and
       // -18 alone satisfies the clause.
       v[17] = 0;
       return v;
     }(),
     std::nullopt},
    {"first failing of several", {{1}, {-1, 2}, {-2}, {-1}}, {1, 1}, 2},
    {"empty clause never holds", {{1}, {}}, {1}, 1},
    {"literal beyond the assignment is false", {{3}}, {1, 1}, 0},
};

class AssignmentCheck : public testing::TestWithParam<Check> {};

TEST_P(AssignmentCheck, FindsTheFirstUnsatisfiedClause) {
  const uint8_t seed[32] = {};
  // The challenge has 20 variables in each row while some assignments are shorter; with two
  // values, literal 3 falls past the end and counts as false.
  const host::HostChallenge challenge(GetParam().clauses, seed, 20);
  EXPECT_EQ(host::first_unsatisfied_clause(challenge.view(), GetParam().assignment), GetParam().failing);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssignmentCheck, testing::ValuesIn(checks), satrun_test::CaseName());

struct Parsed {
  const char* name;
  friend void PrintTo(const Parsed& row, std::ostream* out) { *out << row.name; }
  const char* text;
  std::vector<uint8_t> assignment;  // for 4 variables
  host::AssignmentForm form;
};

using Form = host::AssignmentForm;

const Parsed parsed[] = {
    {"v lines", "c x\ns SATISFIABLE\nv 1 -2\nv 3 -4 0\n", {1, 0, 1, 0}, Form::competition},
    {"v lines stop at zero", "v -1 2 0\nv 3\n", {0, 1, 0, 0}, Form::competition},
    {"unmentioned are false", "v 4 0\n", {0, 0, 0, 1}, Form::competition},
    {"s line with carriage returns", "s SATISFIABLE\r\nv 2 0\r\n", {0, 1, 0, 0}, Form::competition},
    {"SAT line then literals", "SAT\n1 -2 3 -4 0\n", {1, 0, 1, 0}, Form::sat_line},
    {"SAT line after blank lines", "\n\nSAT\n-1 4\n0\n", {0, 0, 0, 1}, Form::sat_line},
    {"list of true variables", "1 3\n", {1, 0, 1, 0}, Form::variable_list},
    {"json array", "[2,4]\n", {0, 1, 0, 1}, Form::variable_list},
    {"empty list", "\n", {0, 0, 0, 0}, Form::variable_list},
    {"solve report", "{\"result\":\"ok\",\"saves\":2,\"solution\":[1,4]}\n", {1, 0, 0, 1}, Form::json_report},
};

class AssignmentText : public testing::TestWithParam<Parsed> {};

TEST_P(AssignmentText, ReadsEachFormAndSaysWhich) {
  const host::ReadAssignment read = host::parse_assignment(GetParam().text, "s.txt", 4);
  EXPECT_EQ(read.values, GetParam().assignment);
  EXPECT_EQ(read.form, GetParam().form) << host::assignment_form_name(read.form);
}

INSTANTIATE_TEST_SUITE_P(Forms, AssignmentText, testing::ValuesIn(parsed), satrun_test::CaseName());

struct Refused {
  const char* name;
  friend void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }
  const char* text;
  // Faults found on a line carry its number after the file name; those of a JSON report or of the
  // text as a whole, such as missing v lines, carry none.
  const char* message;
};

const Refused refused[] = {
    {"beyond the formula", "1\n5\n", "s.txt:2: variable 5 is beyond the 4 variables of the formula"},
    {"both values", "v 1 -1 0\n", "s.txt:1: variable 1 is given both values"},
    {"not a number", "v 1 two 0\n", "s.txt:1: 'two' is not a variable number"},
    {"zero in a list", "1 0\n", "s.txt:1: 0 is not a variable number"},
    {"report without a save", "{\"solution\":null}", "s.txt: the report holds no solution"},
    {"report beyond the formula", "{\"solution\":[5]}", "s.txt: variable 5 is beyond the 4 variables of the formula"},
    {"unsatisfiable s line", "c x\ns UNSATISFIABLE\n",
     "s.txt:2: the result says UNSATISFIABLE and gives no assignment to check"},
    {"unknown s line", "s UNKNOWN\n", "s.txt:1: the result says UNKNOWN and gives no assignment to check"},
    {"s line of another word", "s MAYBE\nv 1 0\n", "s.txt:1: 's MAYBE' is not an s line"},
    {"satisfiable without v lines", "s SATISFIABLE\n", "s.txt: the result has no v lines"},
    {"UNSAT line", "UNSAT\n", "s.txt:1: the result says UNSAT and gives no assignment to check"},
    {"INDET line", "INDET\n", "s.txt:1: the result says INDET and gives no assignment to check"},
    {"SAT line with a bad literal", "SAT\n1 x 0\n", "s.txt:2: 'x' is not a variable number"},
    {"SAT line beyond the formula", "SAT\n1 -9 0\n", "s.txt:2: variable 9 is beyond the 4 variables of the formula"},
};

class AssignmentRefused : public testing::TestWithParam<Refused> {};

TEST_P(AssignmentRefused, NamesFileAndLine) {
  try {
    host::parse_assignment(GetParam().text, "s.txt", 4);
    // Reached only when nothing was thrown. An exception of another type passes the handler below
    // and GoogleTest reports it as a failure.
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, AssignmentRefused, testing::ValuesIn(refused), satrun_test::CaseName());

}  // namespace
