/*
 * Checks how flip_variable changes the solver state, on small states whose occurrence lists, true
 * counts and unsatisfied list are filled in by hand. A flip raises the counts of clauses that gain
 * a true literal, then lowers those of clauses that lose one, and appends a clause whose count
 * falls to 0. The table runs sequences of flips from given states; two separate tests fix the
 * order of gains and losses and the first growth of the list.
 */
#include "algorithms/satisfiability/native_sat/flip.h"

#include <gtest/gtest.h>

#include <string>

#include "solver_test_support.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

using solver_test::make_vec;
using solver_test::to_vector;

// Variable 0 occurs positively in clauses 2 and 7 and negatively in clause
// 4; variable 1 occurs nowhere. Counts are given per clause 0..7.
struct FlipCase {
  const char* name;
  uint8_t value;                // variable 0 before the flips
  std::vector<uint64_t> flips;  // variables flipped in turn
  std::vector<uint8_t> counts;  // before
  std::vector<uint64_t> unsat;  // before
  std::vector<uint8_t> counts_after;
  std::vector<uint64_t> unsat_after;
  // Refers to variable 0 even in the case that flips variable 1.
  uint8_t value_after;
};

class Flip : public ::testing::TestWithParam<FlipCase> {};

TEST_P(Flip, UpdatesCountsAndAppends) {
  const FlipCase& c = GetParam();
  SolverState<uint8_t> state;
  state.pos_occurrences.push(make_vec<uint64_t>({2, 7}));
  // Variable 1 still needs an empty list in both tables, because they are indexed by variable and
  // one case flips it.
  state.pos_occurrences.push(OccurrenceList{});
  state.neg_occurrences.push(make_vec<uint64_t>({4}));
  state.neg_occurrences.push(OccurrenceList{});
  state.assignment = make_vec<uint8_t>({c.value, 0});
  state.true_counts = make_vec(c.counts);
  state.unsat_clauses = make_vec(c.unsat);
  for (const uint64_t v : c.flips) flip_variable(state, v);
  EXPECT_EQ(to_vector(state.true_counts), c.counts_after);
  EXPECT_EQ(to_vector(state.unsat_clauses), c.unsat_after);
  EXPECT_EQ(state.assignment[0], c.value_after);
}

// Flips append to the list and take nothing out. In FalseToTrue clauses 2 and 7 go from 0 and 1 to
// 1 and 2, and clause 4 from 1 to 0, so the list becomes {2, 4}: clause 2 stays listed although it
// is now satisfied. Three flips from counts of 1 empty clause 4 twice, hence {4, 4}.
INSTANTIATE_TEST_SUITE_P(
    Cases, Flip,
    ::testing::Values(FlipCase{"UnusedVariableChangesOnlyItsValue",
                               0,
                               {1},
                               {0, 1, 0, 1, 1, 1, 1, 1},
                               {0, 2},
                               {0, 1, 0, 1, 1, 1, 1, 1},
                               {0, 2},
                               0},
                      FlipCase{
                          "FalseToTrue", 0, {0}, {1, 1, 0, 1, 1, 1, 1, 1}, {2}, {1, 1, 1, 1, 0, 1, 1, 2}, {2, 4}, 1},
                      FlipCase{"TwiceRestoresCountsNotList",
                               0,
                               {0, 0},
                               {1, 1, 0, 1, 1, 1, 1, 1},
                               {2},
                               {1, 1, 0, 1, 1, 1, 1, 1},
                               {2, 4, 2},
                               0},
                      FlipCase{"TrueToFalseAppendsInLosingOrder",
                               1,
                               {0},
                               {1, 1, 1, 1, 0, 1, 1, 1},
                               {4},
                               {1, 1, 0, 1, 1, 1, 1, 0},
                               {4, 2, 7},
                               0},
                      FlipCase{"UnsatisfiedAgainIsListedTwice",
                               0,
                               {0, 0, 0},
                               {1, 1, 1, 1, 1, 1, 1, 1},
                               {},
                               {1, 1, 2, 1, 0, 1, 1, 2},
                               {4, 4},
                               1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flip, GainsComeBeforeLosses) {
  // A clause in both lists of the variable cannot occur after preprocessing,
  // but it shows the order: with gains first the count never passes 0.
  SolverState<uint8_t> state;
  state.pos_occurrences.push(make_vec<uint64_t>({0}));
  state.neg_occurrences.push(make_vec<uint64_t>({0}));
  state.assignment = make_vec<uint8_t>({0});
  state.true_counts = make_vec<uint8_t>({1});
  flip_variable(state, 0);
  EXPECT_EQ(state.true_counts[0], 1);
  // The final count alone would not show the order. Losses first would take it 1, 0, 1 and leave
  // clause 0 listed; gains first take it 1, 2, 1.
  EXPECT_TRUE(state.unsat_clauses.empty());
}

TEST(Flip, AppendsGrowFromNothingToFour) {
  SolverState<uint8_t> state;
  state.pos_occurrences.push(make_vec<uint64_t>({0}));
  state.neg_occurrences.push(OccurrenceList{});
  state.assignment = make_vec<uint8_t>({1});
  state.true_counts = make_vec<uint8_t>({1});
  flip_variable(state, 0);
  EXPECT_EQ(to_vector(state.unsat_clauses), (std::vector<uint64_t>{0}));
  // One entry, yet room for four: this pins the step by which an empty list grows.
  EXPECT_EQ(state.unsat_clauses.capacity(), 4u);
}

}  // namespace
}  // namespace native_sat
