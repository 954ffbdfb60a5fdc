#include <gtest/gtest.h>

#include "tests/host/case_name.h"

#include "host/assignment_check.h"
#include "host/dimacs_reader.h"

namespace {

struct Check {
  const char* name;
  friend void PrintTo(const Check& row, std::ostream* out) { *out << row.name; }
  host::Clauses clauses;
  std::vector<uint8_t> assignment;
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
    {"repeated literal with 18 false", {{-19, -19, -18}},
     [] { std::vector<uint8_t> v(20, 1); v[17] = 0; return v; }(), std::nullopt},
    {"first failing of several", {{1}, {-1, 2}, {-2}, {-1}}, {1, 1}, 2},
    {"empty clause never holds", {{1}, {}}, {1}, 1},
    {"literal beyond the assignment is false", {{3}}, {1, 1}, 0},
};

class AssignmentCheck : public testing::TestWithParam<Check> {};

TEST_P(AssignmentCheck, FindsTheFirstUnsatisfiedClause) {
  EXPECT_EQ(host::first_unsatisfied_clause(GetParam().clauses, GetParam().assignment), GetParam().failing);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssignmentCheck, testing::ValuesIn(checks), satrun_test::CaseName());

struct Parsed {
  const char* name;
  friend void PrintTo(const Parsed& row, std::ostream* out) { *out << row.name; }
  const char* text;
  std::vector<uint8_t> assignment;  // for 4 variables
};

const Parsed parsed[] = {
    {"v lines", "c x\ns SATISFIABLE\nv 1 -2\nv 3 -4 0\n", {1, 0, 1, 0}},
    {"v lines stop at zero", "v -1 2 0\nv 3\n", {0, 1, 0, 0}},
    {"unmentioned are false", "v 4 0\n", {0, 0, 0, 1}},
    {"list of true variables", "1 3\n", {1, 0, 1, 0}},
    {"json array", "[2,4]\n", {0, 1, 0, 1}},
    {"empty list", "\n", {0, 0, 0, 0}},
    {"solve report", "{\"result\":\"ok\",\"saves\":2,\"solution\":[1,4]}\n", {1, 0, 0, 1}},
};

class AssignmentText : public testing::TestWithParam<Parsed> {};

TEST_P(AssignmentText, ReadsEitherForm) {
  EXPECT_EQ(host::parse_assignment(GetParam().text, "s.txt", 4), GetParam().assignment);
}

INSTANTIATE_TEST_SUITE_P(Forms, AssignmentText, testing::ValuesIn(parsed), satrun_test::CaseName());

struct Refused {
  const char* name;
  friend void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }
  const char* text;
  const char* message;
};

const Refused refused[] = {
    {"beyond the formula", "1\n5\n", "s.txt:2: variable 5 is beyond the 4 variables of the formula"},
    {"both values", "v 1 -1 0\n", "s.txt:1: variable 1 is given both values"},
    {"not a number", "v 1 two 0\n", "s.txt:1: 'two' is not a variable number"},
    {"zero in a list", "1 0\n", "s.txt:1: 0 is not a variable number"},
    {"report without a save", "{\"solution\":null}", "s.txt: the report holds no solution"},
    {"report beyond the formula", "{\"solution\":[5]}", "s.txt: variable 5 is beyond the 4 variables of the formula"},
};

class AssignmentRefused : public testing::TestWithParam<Refused> {};

TEST_P(AssignmentRefused, NamesFileAndLine) {
  try {
    host::parse_assignment(GetParam().text, "s.txt", 4);
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, AssignmentRefused, testing::ValuesIn(refused), satrun_test::CaseName());

}  // namespace
