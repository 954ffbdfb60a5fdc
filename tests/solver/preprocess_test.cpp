/*
 * Checks the two steps that shrink a formula before the search against hand-worked tables. The
 * first group calls duplicate and tautology removal alone, on a clause list it edits in place. The
 * second calls preprocess_clauses, which adds unit propagation in repeated passes, and reads back
 * the remaining clauses and the forced variables. Literals are signed and 1-based, while the
 * forced flags are indexed from 0. Tables are compared position by position, so the order of
 * clauses and literals is part of the result.
 */
#include "algorithms/satisfiability/native_sat/preprocess.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "solver_test_support.h"
#include "support/fatal_error.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

using solver_test::Table;

const uint8_t zero_seed[32] = {};

struct PhaseOneCase {
  // Appended to the test name by the lambda at the instantiation, so it must be unique within its
  // suite and hold only letters, digits and underscores.
  const char* name;
  Table input;
  Table expected;
};

class PhaseOne : public ::testing::TestWithParam<PhaseOneCase> {};

TEST_P(PhaseOne, RemovesDuplicatesAndTautologiesInPlace) {
  ClauseList clauses = solver_test::make_clauses(GetParam().input);
  remove_duplicates_and_tautologies(clauses, zero_seed);
  EXPECT_EQ(solver_test::to_table(clauses), GetParam().expected);
}

// A repeated literal is overwritten by the clause's last one, and the same index is then looked at
// again: {4, 4, 4, 4, 2, 4} first takes the final 4 at index 1, then the 2, and drops the two 4s
// still left. A tautology is likewise replaced by the last clause, which puts {4, 5} before {1,
// 2}.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseOne,
    ::testing::Values(PhaseOneCase{"RepeatIsOverwrittenByLastLiteral", {{1, 1, 2, 3}}, {{1, 3, 2}}},
                      PhaseOneCase{"LaterRepeatLeavesOrder", {{1, 2, 1, 3}}, {{1, 2, 3}}},
                      PhaseOneCase{"TripleBecomesUnit", {{5, 5, 5}}, {{5}}},
                      PhaseOneCase{"MovedLiteralIsExaminedAgain", {{4, 4, 4, 4, 2, 4}}, {{4, 2}}},
                      PhaseOneCase{"TautologyTakesLastClause", {{3, -3, 7}, {1, 2}, {4, 5}}, {{4, 5}, {1, 2}}},
                      PhaseOneCase{"LastClauseTautology", {{1, 2}, {4, -4}}, {{1, 2}}},
                      PhaseOneCase{"LiteralZeroIsItsOwnNegation", {{0, 1}, {1, 2}}, {{1, 2}}},
                      PhaseOneCase{"MostNegativeIsItsOwnNegation", {{INT32_MIN, 2}, {1, 2}}, {{1, 2}}},
                      PhaseOneCase{"OutOfRangeLiteralsPassThrough", {{1, 99, 99}}, {{1, 99}}},
                      PhaseOneCase{"EmptyClauseStays", {{}, {1, 2}}, {{}, {1, 2}}},
                      PhaseOneCase{"DuplicateThenTautology", {{2, 2, -2}, {1, 3}}, {{1, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PropagationCase {
  const char* name;
  uint64_t variable_count;
  Table input;  // before phase 1
  bool unsatisfiable;
  Table expected;
  std::vector<uint64_t> forced_true;  // 1-based variables
  std::vector<uint64_t> forced_false;
};

class Preprocessing : public ::testing::TestWithParam<PropagationCase> {};

std::vector<uint64_t> flagged(const support::Vec<uint8_t>& flags) {
  return solver_test::true_variables(solver_test::to_vector(flags));
}

TEST_P(Preprocessing, SimplifiesAndForces) {
  const PropagationCase& c = GetParam();
  SimplifiedFormula formula = preprocess_clauses(solver_test::make_clauses(c.input), c.variable_count, zero_seed);
  ASSERT_EQ(formula.unsatisfiable, c.unsatisfiable);
  // An unsatisfiable result ends the check here, so the tables in those rows are not compared with
  // anything.
  if (c.unsatisfiable) return;
  EXPECT_EQ(solver_test::to_table(formula.clauses), c.expected);
  EXPECT_EQ(flagged(formula.forced_true), c.forced_true);
  EXPECT_EQ(flagged(formula.forced_false), c.forced_false);
  for (uint64_t v = 0; v < c.variable_count; ++v)
    EXPECT_FALSE(formula.forced_true[v] && formula.forced_false[v]) << "variable " << v + 1;
  if (!formula.clauses.empty()) {
    EXPECT_EQ(solver_test::to_table(formula.last_pass_input), c.expected)
        << "the final pass is unchanged, so its input equals its output";
  }
}

// In SecondPassForcesWhatFirstLeft, {1, 2} comes before {-2}, so it takes another pass to shrink
// it to {1} and force 1. In SatisfiedClauseHidesLiteralAboveN, the true literal 1 drops {1, 4}
// although 4 exceeds the 3 variables.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preprocessing,
    ::testing::Values(
        PropagationCase{
            "UnitForcesAndCleans", 6, {{5, 5, 5}, {5, 1, 2}, {-5, 1, 2}, {3, 4}}, false, {{1, 2}, {3, 4}}, {5}, {}},
        PropagationCase{"OppositeUnitsAreUnsatisfiable", 1, {{1}, {-1}}, true, {}, {}, {}},
        PropagationCase{"SecondPassForcesWhatFirstLeft", 2, {{1, 2}, {-2}}, false, {}, {1}, {2}},
        PropagationCase{"FlagsApplyAtOnceLaterInPass", 3, {{1, 2}, {-2}, {2, 3}}, false, {}, {1, 3}, {2}},
        PropagationCase{"NoClausesRunNoPass", 4, {}, false, {}, {}, {}},
        PropagationCase{
            "TwoLiteralClausesNeedOnePass", 4, {{1, 2}, {-3, 4}, {2, -1}}, false, {{1, 2}, {-3, 4}, {2, -1}}, {}, {}},
        PropagationCase{"EmptyChallengeClause", 2, {{1, 2}, {}}, true, {}, {}, {}},
        PropagationCase{"ClauseEmptiedByForcing", 2, {{1}, {2}, {-1, -2}}, true, {}, {}, {}},
        PropagationCase{"SatisfiedClauseHidesLiteralAboveN", 3, {{1}, {1, 4}, {2, 3}}, false, {{2, 3}}, {1}, {}},
        PropagationCase{"LiteralZeroClauseDisappears", 2, {{0}, {1, -2}}, false, {{1, -2}}, {}, {}},
        PropagationCase{"RepeatedNegativeUnit", 4, {{-4, -4}, {4, 1}, {1, 2}, {2, 3}}, false, {{2, 3}}, {1}, {4}}),
    [](const auto& info) { return std::string(info.param.name); });

// No forced literal satisfies {3, 4} here, so the 4 is met with 3 variables declared and must
// throw. An exception of another type would pass the handler and fail the test too.
TEST(Preprocessing, LiteralAboveVariableCountIsFatal) {
  try {
    preprocess_clauses(solver_test::make_clauses({{1, 2}, {3, 4}}), 3, zero_seed);
    FAIL() << "expected a fatal error";
  } catch (const support::FatalError& error) {
    EXPECT_EQ(error.message(), "clause literal names a variable above the challenge's variable count");
  }
}

TEST(Preprocessing, ChallengeOrderSurvivesPropagation) {
  // A forced variable removes one literal from the middle clause; the other
  // clauses and all literal orders stay as they were.
  SimplifiedFormula formula =
      preprocess_clauses(solver_test::make_clauses({{3, 1, 2}, {-4}, {2, 4, -3, 1}, {-1, -2}}), 4, zero_seed);
  // Literal 4 is cut out by closing the gap; moving the last literal into its place, as duplicate
  // removal does, would give {2, 1, -3}.
  EXPECT_EQ(solver_test::to_table(formula.clauses), (Table{{3, 1, 2}, {2, -3, 1}, {-1, -2}}));
}

}  // namespace
}  // namespace native_sat
