// The packed layout: the copy of the formula, the break counts the flips
// keep, and the walk over them, each checked against the state's own lists
// and the list walk, which decide the same steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/satisfiability/native_sat/kept_break_counts.h"
#include "algorithms/satisfiability/native_sat/packed_formula.h"
#include "algorithms/satisfiability/native_sat/preprocess.h"
#include "algorithms/satisfiability/native_sat/search.h"
#include "challenges/satisfiability/instance_generator.h"
#include "solver_test_support.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;
using solver_test::Table;
using solver_test::to_table;
using solver_test::to_vector;

// Break counts from the clauses alone: a clause with exactly one true
// literal counts for that literal's variable.
std::vector<uint32_t> model_breaks(const Table& clauses, const std::vector<uint8_t>& values) {
  std::vector<uint32_t> breaks(values.size(), 0);
  for (const auto& clause : clauses) {
    int true_literals = 0;
    int32_t last_true = 0;
    for (const int32_t literal : clause)
      if ((literal > 0) == (values[std::abs(literal) - 1] != 0)) {
        ++true_literals;
        last_true = literal;
      }
    if (true_literals == 1) ++breaks[std::abs(last_true) - 1];
  }
  return breaks;
}

// A random formula over n variables: clause lengths drawn from [low, high],
// no variable twice in a clause.
Table random_formula(uint64_t seed, int32_t n, uint64_t clauses, uint64_t low, uint64_t high) {
  satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(seed);
  Table table;
  for (uint64_t c = 0; c < clauses; ++c) {
    const uint64_t length = low + rng.next64() % (high - low + 1);
    std::vector<bool> used(n + 1, false);
    std::vector<int32_t> clause;
    while (clause.size() < length) {
      const int32_t v = 1 + static_cast<int32_t>(rng.next64() % n);
      if (used[v]) continue;
      used[v] = true;
      clause.push_back(rng.next64() & 1 ? v : -v);
    }
    table.push_back(clause);
  }
  return table;
}

TEST(PackedFormula, HoldsTheClausesAndListsInOrder) {
  const Table clauses{{1, -2, 3}, {-1, 2}, {2, 3, -4, 1}};
  auto state = solver_test::make_state(clauses, {0, 0, 0, 0, 0});
  const PackedFormula formula = pack_formula(state.clauses, state.pos_occurrences, state.neg_occurrences);
  EXPECT_EQ(to_vector(formula.literals), (std::vector<int32_t>{1, -2, 3, -1, 2, 2, 3, -4, 1}));
  EXPECT_EQ(to_vector(formula.clause_start), (std::vector<uint32_t>{0, 3, 5, 9}));
  // Per variable: positive list, then negative list; variable 5 has none.
  EXPECT_EQ(to_vector(formula.occurrences), (std::vector<uint32_t>{0, 2, 1, 1, 2, 0, 0, 2, 2}));
  EXPECT_EQ(to_vector(formula.occurrence_start), (std::vector<uint32_t>{0, 2, 3, 5, 6, 8, 8, 8, 9, 9, 9}));
  for (uint64_t v = 0; v < 5; ++v)
    EXPECT_EQ(formula.occurrence_total(v), state.pos_occurrences[v].size() + state.neg_occurrences[v].size());
}

TEST(PackedFormula, LiteralOrderGoesBackToTheClauses) {
  auto state = solver_test::make_state({{1, -2, 3}, {-1, 2}}, {0, 0, 0});
  PackedFormula formula = pack_formula(state.clauses, state.pos_occurrences, state.neg_occurrences);
  std::swap(formula.clause_begin(0)[0], formula.clause_begin(0)[2]);
  std::swap(formula.clause_begin(1)[0], formula.clause_begin(1)[1]);
  unpack_literal_order(formula, state.clauses);
  EXPECT_EQ(to_table(state.clauses), (Table{{3, -2, 1}, {2, -1}}));
}

TEST(PackedFormula, FilledFromTheClausesItEqualsTheCopyOfTheLists) {
  // Mixed lengths, and variable 41 in no clause.
  const Table clauses = random_formula(5, 40, 120, 2, 9);
  auto copied = solver_test::make_state(clauses, std::vector<uint8_t>(41, 0));
  auto released = solver_test::make_state(clauses, std::vector<uint8_t>(41, 0));
  const PackedFormula copy = pack_formula(copied.clauses, copied.pos_occurrences, copied.neg_occurrences);
  const PackedFormula filled =
      pack_formula_releasing_lists(released.clauses, released.pos_occurrences, released.neg_occurrences);
  EXPECT_EQ(to_vector(filled.literals), to_vector(copy.literals));
  EXPECT_EQ(to_vector(filled.clause_start), to_vector(copy.clause_start));
  EXPECT_EQ(to_vector(filled.occurrences), to_vector(copy.occurrences));
  EXPECT_EQ(to_vector(filled.occurrence_start), to_vector(copy.occurrence_start));
  EXPECT_EQ(released.pos_occurrences.capacity(), 0u);
  EXPECT_EQ(released.neg_occurrences.capacity(), 0u);
}

struct LayoutCase {
  const char* name;
  uint64_t clause_count;
  uint64_t literal_total;
  SearchLayout layout;
};

class LayoutChoice : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutChoice, PackedUpToTheLimit) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(choose_search_layout(c.clause_count, c.literal_total), c.layout);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutChoice,
    ::testing::Values(LayoutCase{"Small", 4200, 12600, SearchLayout::packed},
                      LayoutCase{"MillionVariables", 4200000, 12600000, SearchLayout::packed},
                      LayoutCase{"LargestOffsets", UINT32_MAX, UINT32_MAX, SearchLayout::packed},
                      LayoutCase{"LiteralsBeyondOffsets", 10, uint64_t{UINT32_MAX} + 1, SearchLayout::lists},
                      LayoutCase{"ClausesBeyondOffsets", uint64_t{UINT32_MAX} + 1, UINT32_MAX, SearchLayout::lists}),
    [](const auto& info) { return std::string(info.param.name); });

struct OffsetCase {
  const char* name;
  uint64_t clause_count;
  uint64_t literal_total;
  bool fits;
};

class PackedOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(PackedOffsets, FitThirtyTwoBits) {
  const OffsetCase& c = GetParam();
  EXPECT_EQ(fits_packed_formula(c.clause_count, c.literal_total), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedOffsets,
                         ::testing::Values(OffsetCase{"Largest", UINT32_MAX, UINT32_MAX, true},
                                           OffsetCase{"LiteralsOver", 10, uint64_t{UINT32_MAX} + 1, false},
                                           OffsetCase{"ClausesOver", uint64_t{UINT32_MAX} + 1, UINT32_MAX, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Flips through flip_keeping_breaks on one state and flip_variable on a
// twin: both leave the same assignment, counts and unsatisfied list, and
// the kept counts equal those of the clauses. Variable 1 (index 0) is
// flipped first, then random ones.
struct KeptCase {
  const char* name;
  Table clauses;
  std::vector<uint8_t> values;
  uint64_t flips;  // random variables flipped in turn
};

class KeptBreaks : public ::testing::TestWithParam<KeptCase> {};

template <typename Count>
void check_kept_breaks(const KeptCase& c) {
  auto kept_state = solver_test::make_state<Count>(c.clauses, c.values);
  auto list_state = solver_test::make_state<Count>(c.clauses, c.values);
  const PackedFormula formula =
      pack_formula(kept_state.clauses, kept_state.pos_occurrences, kept_state.neg_occurrences);
  KeptBreakCounts kept = count_breaks(formula, kept_state.true_counts, kept_state.assignment);
  EXPECT_EQ(to_vector(kept.breaks), model_breaks(c.clauses, c.values));
  satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(c.flips);
  for (uint64_t step = 0; step < c.flips; ++step) {
    const uint64_t v = step == 0 ? 0 : rng.next64() % c.values.size();
    flip_keeping_breaks(formula, kept, kept_state.assignment, kept_state.true_counts, kept_state.unsat_clauses, v);
    flip_variable(list_state, v);
    const std::vector<uint8_t> values = to_vector(list_state.assignment);
    ASSERT_EQ(to_vector(kept_state.assignment), values) << "flip " << step;
    ASSERT_EQ(to_vector(kept_state.true_counts), to_vector(list_state.true_counts));
    ASSERT_EQ(to_vector(kept_state.unsat_clauses), to_vector(list_state.unsat_clauses));
    ASSERT_EQ(to_vector(kept.breaks), model_breaks(c.clauses, values)) << "flip " << step;
  }
}

TEST_P(KeptBreaks, MatchTheClausesAfterEveryFlip) { check_kept_breaks<uint8_t>(GetParam()); }
TEST_P(KeptBreaks, MatchWithWideCountsToo) { check_kept_breaks<uint32_t>(GetParam()); }

// Clauses [-1, -k] for k = 2 .. arms + 1: with variable 1 false and every
// other variable true, each depends on variable 1 alone, and its flip
// empties them all.
Table star(int32_t arms) {
  Table clauses;
  for (int32_t k = 2; k <= arms + 1; ++k) clauses.push_back({-1, -k});
  return clauses;
}

std::vector<uint8_t> star_values(size_t n) {
  std::vector<uint8_t> values(n, 1);
  values[0] = 0;
  return values;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptBreaks,
                         ::testing::Values(KeptCase{"ThreeLiteralClauses", random_formula(3, 12, 50, 3, 3),
                                                    std::vector<uint8_t>(12, 0), 300},
                                           KeptCase{"MixedLengths", random_formula(4, 20, 60, 2, 12),
                                                    std::vector<uint8_t>(20, 1), 300},
                                           // The flip of variable 1 empties 40 clauses: more than one batch.
                                           KeptCase{"OneFlipEmptiesManyClauses", star(40), star_values(41), 200},
                                           KeptCase{"VariableInNoClause", {{1, 2}, {-1, -2}}, {0, 1, 0}, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both layouts over one formula: the same steps (clause and variable), the
// same outcome and flips, and the same state afterwards, literal order
// included.
template <typename Count>
void expect_same_walks(SolverState<Count>& lists_state, SolverState<Count>& packed_state,
                       const SearchSchedule& schedule) {
  std::vector<std::pair<uint64_t, uint64_t>> lists_steps, packed_steps;
  NoiseController lists_controller, packed_controller;
  lists_controller.last_unsat_count = lists_state.unsat_clauses.size();
  packed_controller.last_unsat_count = packed_state.unsat_clauses.size();
  const SearchResult lists = run_search_in(SearchLayout::lists, lists_state, schedule, lists_controller,
                                           [&](uint64_t clause, uint64_t v) { lists_steps.emplace_back(clause, v); });
  const SearchResult packed = run_search_in(SearchLayout::packed, packed_state, schedule, packed_controller,
                                            [&](uint64_t clause, uint64_t v) { packed_steps.emplace_back(clause, v); });
  EXPECT_EQ(packed.outcome, lists.outcome);
  EXPECT_EQ(packed.flips, lists.flips);
  EXPECT_EQ(packed_steps, lists_steps);
  EXPECT_EQ(to_vector(packed_state.assignment), to_vector(lists_state.assignment));
  EXPECT_EQ(to_vector(packed_state.true_counts), to_vector(lists_state.true_counts));
  EXPECT_EQ(to_vector(packed_state.unsat_clauses), to_vector(lists_state.unsat_clauses));
  EXPECT_EQ(to_table(packed_state.clauses), to_table(lists_state.clauses));
  EXPECT_EQ(packed_controller.noise, lists_controller.noise);
  EXPECT_TRUE(solver_test::same_generator(packed_state.rng, lists_state.rng));
}

struct GeneratedCase {
  const char* name;
  uint64_t variables;
  uint32_t ratio_milli;
  uint8_t seed_byte;
  uint64_t max_flips;
};

class BothLayouts : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(BothLayouts, DecideEveryStepAlikeOnGeneratedInstances) {
  const GeneratedCase& c = GetParam();
  uint8_t seed[32] = {};
  for (int k = 0; k < 32; ++k) seed[k] = static_cast<uint8_t>(c.seed_byte + 7 * k);
  satisfiability::Challenge challenge = satisfiability::generate_instance(seed, {c.variables, c.ratio_milli});
  auto fresh_state = [&] {
    SimplifiedFormula formula = preprocess_clauses(copy_clauses(challenge), c.variables, seed);
    return build_solver_state<uint8_t>(std::move(formula), c.variables, seed);
  };
  SolverState<uint8_t> lists_state = fresh_state();
  SolverState<uint8_t> packed_state = fresh_state();
  satisfiability::release_challenge(challenge);
  const SearchSchedule schedule{c.max_flips, 50, 0.2};
  expect_same_walks(lists_state, packed_state, schedule);
}

INSTANTIATE_TEST_SUITE_P(Cases, BothLayouts,
                         ::testing::Values(GeneratedCase{"EasyIsSolved", 200, 3500, 1, 1000000},
                                           GeneratedCase{"NearThresholdSolvedOrNot", 300, 4267, 2, 200000},
                                           GeneratedCase{"HardBudgetSpent", 500, 4600, 3, 100000},
                                           GeneratedCase{"LargerWalk", 3000, 4200, 4, 300000},
                                           // 168,000 clauses, 504,000 literals: both walks read
                                           // the next step's picks ahead.
                                           GeneratedCase{"ReadingAhead", 40000, 4200, 5, 200000},
                                           // 1,428,000 clauses, 4,284,000 literals: above 2^22,
                                           // where the list walk searched before.
                                           GeneratedCase{"MillionsOfLiterals", 340000, 4200, 6, 20000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BothLayouts, DecideAlikeOnLongClauses) {
  // Clauses of up to 12 literals: the list walk counts the short ones and
  // walks the long ones with early stops; the packed walk reads both.
  const Table clauses = random_formula(11, 40, 170, 2, 12);
  auto lists_state = solver_test::make_state(clauses, std::vector<uint8_t>(40, 0));
  auto packed_state = solver_test::make_state(clauses, std::vector<uint8_t>(40, 0));
  expect_same_walks(lists_state, packed_state, SearchSchedule{50000, 20, 0.2});
}

// Formulas of three-literal clauses just below and just above the sizes
// from which each walk reads the next picks ahead: 2^15 clauses for the list
// walk, 2^17 literals for the packed one.
class AroundReadAheadLimits : public ::testing::TestWithParam<uint64_t> {};

TEST_P(AroundReadAheadLimits, BothLayoutsDecideAlike) {
  const Table clauses = random_formula(GetParam(), 10000, GetParam(), 3, 3);
  auto lists_state = solver_test::make_state(clauses, std::vector<uint8_t>(10000, 0));
  auto packed_state = solver_test::make_state(clauses, std::vector<uint8_t>(10000, 0));
  expect_same_walks(lists_state, packed_state, SearchSchedule{100000, 50, 0.2});
}

INSTANTIATE_TEST_SUITE_P(Clauses, AroundReadAheadLimits,
                         ::testing::Values(list_read_ahead_clauses, list_read_ahead_clauses + 1,
                                           read_ahead_literals / 3, read_ahead_literals / 3 + 1));

TEST(BothLayouts, DecideAlikeWithWideCounts) {
  // One clause of 300 literals makes the counts 32-bit.
  Table clauses = random_formula(12, 400, 1500, 3, 3);
  std::vector<int32_t> wide;
  for (int32_t v = 1; v <= 300; ++v) wide.push_back(v % 2 ? v : -v);
  clauses.push_back(wide);
  auto lists_state = solver_test::make_state<uint32_t>(clauses, std::vector<uint8_t>(400, 0));
  auto packed_state = solver_test::make_state<uint32_t>(clauses, std::vector<uint8_t>(400, 0));
  expect_same_walks(lists_state, packed_state, SearchSchedule{100000, 50, 0.2});
}

}  // namespace
}  // namespace native_sat
