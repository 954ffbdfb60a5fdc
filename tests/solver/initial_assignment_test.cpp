/*
 * Checks the pieces that prepare a search: drawing the first value of each variable, seeding the
 * generator, building the occurrence lists, and counting true literals to find the unsatisfied
 * clauses. Runs must be reproducible from a seed, so the drawing tests compare the generator's
 * state afterwards as well as the values, which shows how many draws were taken. The list and
 * count tests work on small formulas whose results can be read off by hand.
 */
#include "algorithms/satisfiability/native_sat/initial_assignment.h"

#include <gtest/gtest.h>

#include <string>

#include "algorithms/satisfiability/native_sat/occurrences.h"
#include "solver_test_support.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

using satisfiability::Xoshiro256ppStream;
using solver_test::Table;

// The expected bias in the cases is (p + 0.25) / (p + q + 1.2), and the draw is confined to a
// narrow range on one side of it. The rare branch gets a fixed small threshold instead: its cases
// expect true up to 0.0029 and false from 0.01.
struct DrawCase {
  const char* name;
  uint64_t p;
  uint64_t q;
  double draw_low;  // the generator's next draw, as a fraction of 2^64
  double draw_high;
  bool expected;
};

class InitialValue : public ::testing::TestWithParam<DrawCase> {};

// Whichever branch is taken, exactly one number must be consumed, or all later draws would shift.
// The copy stepped once by hand is the reference for that.
TEST_P(InitialValue, TakesItsBranchWithOneStep) {
  const DrawCase& c = GetParam();
  Xoshiro256ppStream rng = solver_test::generator_drawing(c.draw_low, c.draw_high);
  Xoshiro256ppStream one_step_later = rng;
  one_step_later.next64();
  EXPECT_EQ(draw_initial_value(rng, c.p, c.q), c.expected);
  EXPECT_TRUE(solver_test::same_generator(rng, one_step_later));
}

// Draws between two probabilities tell the branches apart: p = q = 2 gives
// bias 2.25 / 5.2 = 0.43 if it wrongly took the bias branch.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialValue,
    ::testing::Values(DrawCase{"EqualCountsTakeRareBranch", 2, 2, 0.01, 0.4, false},
                      DrawCase{"RareBranchBelowThreshold", 2, 2, 0.0, 0.0029, true},
                      DrawCase{"MoreNegativeTakesRareBranch", 1, 3, 0.01, 0.3, false},
                      DrawCase{"OnlyNegativeBelowThreshold", 0, 1, 0.0, 0.0029, true},
                      DrawCase{"OnlyPositiveBelowBias", 1, 0, 0.56, 0.568, true},  // 1.25 / 2.2 = 0.5682
                      DrawCase{"OnlyPositiveAboveBias", 1, 0, 0.5683, 0.58, false},
                      DrawCase{"MostlyPositiveBelowBias", 3, 1, 0.62, 0.6249, true},  // 3.25 / 5.2 = 0.625
                      DrawCase{"MostlyPositiveAboveBias", 3, 1, 0.6251, 0.63, false},
                      DrawCase{"UnusedBelowBias", 0, 0, 0.2, 0.2083, true},  // 0.25 / 1.2 = 0.20833
                      DrawCase{"UnusedAboveBias", 0, 0, 0.2084, 0.22, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitialAssignment, ForcedValuesOverrideAfterTheDraw) {
  // Variable 2 is forced true and variable 3 forced false; none occurs, so
  // all draw with bias 0.25 / 1.2 and the generator still moves n steps.
  OccurrenceTable pos;
  OccurrenceTable neg;
  build_occurrence_lists(ClauseList{}, 4, pos, neg);
  support::Vec<uint8_t> forced_true = support::Vec<uint8_t>::zeroed(4);
  support::Vec<uint8_t> forced_false = support::Vec<uint8_t>::zeroed(4);
  // Variables are numbered from 1 but stored from 0, so index 1 is variable 2 and index 2 in the
  // next line is variable 3.
  forced_true[1] = 1;
  forced_false[2] = 1;
  // A single seed could draw the forced values by chance; many seeds make the override visible.
  for (uint64_t seed = 0; seed < 64; ++seed) {
    Xoshiro256ppStream rng = satisfiability::expand_u64_seed(seed);
    Xoshiro256ppStream reference = rng;
    const auto assignment = draw_initial_assignment(pos, neg, forced_true, forced_false, rng);
    bool drawn[4];
    // The reference draws for the forced variables too. If those skipped their draw, the last
    // variable would receive the third number instead of the fourth and the generators would end
    // apart.
    for (bool& value : drawn) value = reference.next64() < satisfiability::scaled_threshold(0.25 / 1.2);
    EXPECT_TRUE(solver_test::same_generator(rng, reference));
    EXPECT_EQ(solver_test::to_vector(assignment), (std::vector<uint8_t>{drawn[0], 1, 0, drawn[3]}));
  }
}

// With n = 0 the result is empty and the generator must stay exactly where it was.
TEST(InitialAssignment, NoVariablesDrawNothing) {
  OccurrenceTable pos;
  OccurrenceTable neg;
  build_occurrence_lists(ClauseList{}, 0, pos, neg);
  const support::Vec<uint8_t> none;
  Xoshiro256ppStream rng = satisfiability::expand_u64_seed(7);
  const Xoshiro256ppStream before = rng;
  EXPECT_EQ(draw_initial_assignment(pos, neg, none, none, rng).size(), 0u);
  EXPECT_TRUE(solver_test::same_generator(rng, before));
}

TEST(SolverGenerator, OnlyTheFirstEightSeedBytesCount) {
  uint8_t seed[32] = {};
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i + 1);
  uint8_t other[32];
  // Bytes 8 to 31 run from 247 down to 224 here against 9 to 32 in the first seed, so each of them
  // differs.
  for (int i = 0; i < 32; ++i) other[i] = i < 8 ? seed[i] : static_cast<uint8_t>(0xff - i);
  EXPECT_TRUE(solver_test::same_generator(solver_generator(seed), solver_generator(other)));
  // Little-endian: byte 0 is the lowest.
  EXPECT_TRUE(solver_test::same_generator(solver_generator(seed), satisfiability::expand_u64_seed(0x0807060504030201)));
}

TEST(OccurrenceLists, AscendingAndPresizedOnFirstTouch) {
  // m = 5, n = 4: a touched list starts with room for 5 / 4 + 1 = 2.
  const ClauseList clauses = solver_test::make_clauses({{1, -2}, {1, 3}, {-2, 1}, {2, 3}, {1, -3}});
  OccurrenceTable pos;
  OccurrenceTable neg;
  build_occurrence_lists(clauses, 4, pos, neg);
  // Entries are clause indices in ascending order, wherever the literal stands in its clause:
  // clause 2 holds literal 1 in second place.
  EXPECT_EQ(solver_test::to_vector(pos[0]), (std::vector<uint64_t>{0, 1, 2, 4}));
  EXPECT_EQ(solver_test::to_vector(neg[1]), (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(neg[1].capacity(), 2u);
  EXPECT_EQ(solver_test::to_vector(pos[1]), (std::vector<uint64_t>{3}));
  // One entry but room for two, so the room comes from the presizing and not from the final
  // length.
  EXPECT_EQ(pos[1].capacity(), 2u);
  EXPECT_EQ(solver_test::to_vector(pos[2]), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(solver_test::to_vector(neg[2]), (std::vector<uint64_t>{4}));
  // Four entries outgrow the initial room of 2, so only a lower bound is checked after growth.
  EXPECT_GE(pos[0].capacity(), 4u);
  EXPECT_EQ(neg[0].capacity(), 0u) << "a list no literal reaches owns nothing";
  EXPECT_EQ(pos[3].capacity(), 0u);
  EXPECT_EQ(count_literals(clauses), 10u);
}

TEST(TrueCounts, CountTrueLiteralsAndListZeros) {
  const ClauseList clauses = solver_test::make_clauses({{1, 2}, {-1, -2}, {1, -2}, {-1, 2}});
  support::Vec<uint8_t> assignment = support::Vec<uint8_t>::zeroed(2);
  assignment[0] = 1;  // x1 true, x2 false
  const auto counts = count_true_literals<uint8_t>(clauses, assignment);
  // With x1 true and x2 false, {1, -2} has both literals true and {-1, 2} has none, so clause 3 is
  // the one listed below.
  EXPECT_EQ(solver_test::to_vector(counts), (std::vector<uint8_t>{1, 1, 2, 0}));
  const auto unsat = list_unsatisfied(counts);
  EXPECT_EQ(solver_test::to_vector(unsat), (std::vector<uint64_t>{3}));
  EXPECT_EQ(unsat.capacity(), 4u);
}

TEST(TrueCounts, WideCountsDoNotWrap) {
  // 256 true literals: an 8-bit count wraps to 0, the wide one does not.
  Table long_clause(1);
  // Negative literals over an assignment of zeros are all true, which gives the full 256.
  for (int32_t v = 1; v <= 256; ++v) long_clause[0].push_back(-v);
  const ClauseList clauses = solver_test::make_clauses(long_clause);
  const auto assignment = support::Vec<uint8_t>::zeroed(256);
  // A count of 0 is what list_unsatisfied looks for, so a wrapped count would make a fully true
  // clause look unsatisfied. Clauses of more than 255 literals therefore need the wide type.
  EXPECT_EQ(count_true_literals<uint8_t>(clauses, assignment)[0], 0);
  EXPECT_EQ(count_true_literals<uint32_t>(clauses, assignment)[0], 256u);
}

}  // namespace
}  // namespace native_sat
