/*
 * Drives the local search on tiny formulas whose steps can be worked out by hand. make_state turns
 * a table and an assignment into a solver state, in which a test may plant stale list entries or a
 * chosen generator before run_search. A step draws a number, picks a listed clause, swaps a
 * literal to its front and flips one variable, which the observer receives as a 0-based index. A
 * clause satisfied by a flip stays listed until a later pick finds it, so the list can be longer
 * than the set of false clauses. The last test compares the choice with an independent model.
 */
#include "algorithms/satisfiability/native_sat/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "solver_test_support.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

using solver_test::Table;
using solver_test::to_table;
using solver_test::to_vector;

SearchSchedule budget(uint64_t max_flips, uint64_t adjust_interval = 50) {
  return SearchSchedule{max_flips, adjust_interval, 0.2};
}

// Starting from the list's own length makes the first adjustment measure the change since the
// start of the search, not since a default count.
NoiseController controller_for(const SolverState<uint8_t>& state) {
  NoiseController controller;
  controller.last_unsat_count = state.unsat_clauses.size();
  return controller;
}

struct SearchRun {
  SearchResult result;
  std::vector<uint64_t> flipped;
};

// The controller is local, so its final noise is lost; a test that needs it calls run_search
// directly. The lambda fills out.flipped while the search runs, hence the capture by reference.
SearchRun run(SolverState<uint8_t>& state, const SearchSchedule& schedule) {
  NoiseController controller = controller_for(state);
  SearchRun out{};
  out.result = run_search(state, schedule, controller, [&out](uint64_t v) { out.flipped.push_back(v); });
  return out;
}

// Clause k is [2k + 1, 2k + 2]; each variable occurs once, so every flip is
// free. All clauses but 5 are satisfied; the list also holds the stale 9.
struct StaleCase {
  const char* name;
  uint64_t r_mod_2;
  std::vector<uint64_t> unsat_after;
  uint64_t flipped;
  std::vector<int32_t> clause_5_after;
};

class StaleEntries : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleEntries, AreSwapRemovedWithTheSameDraw) {
  const StaleCase& c = GetParam();
  Table clauses;
  std::vector<uint8_t> values(20, 0);
  for (int32_t k = 0; k < 10; ++k) {
    clauses.push_back({2 * k + 1, 2 * k + 2});
    // Makes literal 2k + 1 true, which leaves clause 5 = [11, 12] as the one false clause.
    if (k != 5) values[2 * k] = 1;
  }
  auto state = solver_test::make_state(clauses, values);
  ASSERT_EQ(to_vector(state.unsat_clauses), (std::vector<uint64_t>{5}));
  state.unsat_clauses.push(9);
  // The draw may fall anywhere in the unit range: just its parity matters, because both literals
  // of clause 5 are free and the comparison with the noise is not reached.
  state.rng = solver_test::generator_drawing(0.0, 1.0, 2, c.r_mod_2);
  const SearchRun out = run(state, budget(1));
  EXPECT_EQ(out.result.outcome, SearchOutcome::budget_spent);
  EXPECT_EQ(out.result.flips, 1u);
  EXPECT_EQ(out.flipped, (std::vector<uint64_t>{c.flipped}));
  // Clause 5 is still listed although the flip satisfied it, since removal waits until a later
  // pick meets the entry.
  EXPECT_EQ(to_vector(state.unsat_clauses), c.unsat_after);
  EXPECT_EQ(to_table(state.clauses)[5], c.clause_5_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleEntries,
                         ::testing::Values(
                             // r mod 2 = 1 lands on 9, which goes; r mod 1 = 0 then picks 5, and
                             // r mod 2 = 1 moves literal 12 to the front, the nearer free one.
                             StaleCase{"StaleEntryGoesThenSameDrawPicksAgain", 1, {5}, 11, {12, 11}},
                             StaleCase{"LiveEntryPickedDirectly", 0, {5, 9}, 10, {11, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, AllStaleEntriesEndWithSolutionWithoutFlipping) {
  auto state = solver_test::make_state({{1, 2}, {-1, 2}, {1, -2}}, {1, 1});
  // All three clauses are satisfied, and clause 1 is listed twice, so repeated entries have to go
  // as well.
  for (const uint64_t k : {1, 0, 2, 1}) state.unsat_clauses.push(k);
  // A copy moved on by one draw: the four removals must share the step's single number, or the two
  // generators would differ at the end.
  satisfiability::Xoshiro256ppStream one_draw_later = state.rng;
  one_draw_later.next64();
  const SearchRun out = run(state, budget(100));
  EXPECT_EQ(out.result.outcome, SearchOutcome::solved);
  EXPECT_EQ(out.result.flips, 0u);
  EXPECT_TRUE(out.flipped.empty());
  EXPECT_TRUE(state.unsat_clauses.empty());
  EXPECT_TRUE(solver_test::same_generator(state.rng, one_draw_later));
}

TEST(Search, SatisfiedStartEndsAtOnceWithoutDrawing) {
  auto state = solver_test::make_state({{1, 2}, {-1, 2}}, {0, 1});
  const satisfiability::Xoshiro256ppStream before = state.rng;
  const SearchRun out = run(state, budget(100));
  EXPECT_EQ(out.result.outcome, SearchOutcome::solved);
  EXPECT_EQ(out.result.flips, 0u);
  EXPECT_TRUE(solver_test::same_generator(state.rng, before));
}

struct BudgetCase {
  const char* name;
  uint64_t max_flips;
  SearchOutcome outcome;
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, LastPermittedFlipIsNotChecked) {
  // Both literals are free, so the first flip solves the formula whatever is drawn. The stale
  // entry is found only by a second step, which a budget of 1 never starts.
  auto state = solver_test::make_state({{1, 2}}, {0, 0});
  const SearchRun out = run(state, budget(GetParam().max_flips));
  EXPECT_EQ(out.result.outcome, GetParam().outcome);
  EXPECT_EQ(out.flipped.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Budget,
                         ::testing::Values(BudgetCase{"OneFlipSolvesButIsNotReported", 1, SearchOutcome::budget_spent},
                                           BudgetCase{"SecondStepFindsTheSolution", 2, SearchOutcome::solved}),
                         [](const auto& info) { return std::string(info.param.name); });

// Clause 0 = [1, 2, 3] is false; variable 1 breaks [-1, 4], variable 2
// breaks [-2, 5] and [-2, 6], variable 3 breaks [-3, 7] and [-3, 8]. With r
// mod 3 = 1 the clause becomes [2, 1, 3]: a walk flips variable 2 (index 1),
// the greedy choice is variable 1 (index 0, score 1002).
struct ChoiceCase {
  const char* name;
  double draw_low;
  double draw_high;
  uint64_t expected;
};

class StepChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StepChoice, WalksBelowNoiseElseGreedy) {
  const ChoiceCase& c = GetParam();
  auto state =
      solver_test::make_state({{1, 2, 3}, {-1, 4}, {-2, 5}, {-2, 6}, {-3, 7}, {-3, 8}}, std::vector<uint8_t>(8, 0));
  // One number has to serve twice: its remainder by 3 picks the front literal, and its size
  // against the noise of 0.52 decides between walk and greedy. The ranges end at 0.5 and start at
  // 0.55 to stay clear of that border.
  state.rng = solver_test::generator_drawing(c.draw_low, c.draw_high, 3, 1);
  const SearchRun out = run(state, budget(1));
  EXPECT_EQ(to_table(state.clauses)[0], (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(out.flipped, (std::vector<uint64_t>{c.expected}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StepChoice,
                         ::testing::Values(ChoiceCase{"DrawBelowNoiseWalks", 0.0, 0.5, 1},
                                           ChoiceCase{"DrawAboveNoiseIsGreedy", 0.55, 1.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, FreeLiteralBeatsTheWalk) {
  // Same clause, but variable 3's clauses are satisfied twice over: it
  // breaks nothing, so it is flipped even on a walking draw.
  auto state =
      solver_test::make_state({{1, 2, 3}, {-1, 4}, {-2, 5}, {-2, 6}, {-3, 7}, {-3, 8}}, {0, 0, 0, 0, 0, 0, 1, 1});
  state.rng = solver_test::generator_drawing(0.0, 0.5, 3, 1);
  EXPECT_EQ(run(state, budget(1)).flipped, (std::vector<uint64_t>{2}));
}

TEST(PickVariable, WalkThresholdIsStrict) {
  auto state =
      solver_test::make_state({{2, 1, 3}, {-1, 4}, {-2, 5}, {-2, 6}, {-3, 7}, {-3, 8}}, std::vector<uint8_t>(8, 0));
  // The noise is scaled to 0.52 of the 64-bit range, so raw draws can be compared as integers. A
  // draw of threshold - 1 walks to the front literal 2 (index 1); threshold itself goes greedy and
  // takes variable 1, whose score is 1002 against 2003 for the others.
  const uint64_t threshold = satisfiability::scaled_threshold(NoiseController::base_noise);
  ASSERT_EQ(threshold, 9592306918328967168u);
  const Literal* literals = state.clauses[0].data();
  EXPECT_EQ(pick_variable(state, literals, 3, threshold - 1, threshold), 1u);
  EXPECT_EQ(pick_variable(state, literals, 3, threshold, threshold), 0u);
}

// Greedy over hand-made lists: literal t has `breaks[t]` true-side clauses
// at count 1 (listed first) and enough others at count 2 to make its
// occurrence total `totals[t]` (its own false literal in clause 0 included).
struct GreedyCase {
  const char* name;
  std::vector<uint64_t> breaks;
  std::vector<uint64_t> totals;
  uint64_t expected;
};

class Greedy : public ::testing::TestWithParam<GreedyCase> {};

TEST_P(Greedy, LeastCappedScoreWins) {
  const GreedyCase& c = GetParam();
  SolverState<uint8_t> state;
  const size_t k = c.breaks.size();
  state.true_counts.push(0);  // clause 0, the picked one
  support::Vec<Literal> clause;
  for (size_t t = 0; t < k; ++t) {
    clause.push(static_cast<Literal>(t + 1));
    OccurrenceList true_side;
    // One occurrence of the total is clause 0 itself, so totals[t] - 1 clauses are added here, and
    // a row needs breaks[t] < totals[t] to get all its breaking clauses.
    for (uint64_t i = 0; i + 1 < c.totals[t]; ++i) {
      true_side.push(state.true_counts.size());
      state.true_counts.push(i < c.breaks[t] ? 1 : 2);
    }
    state.pos_occurrences.push(solver_test::make_vec<uint64_t>({0}));
    // The variables are all 0, so the positive literals are false and the negative side holds the
    // clauses that a flip could break.
    state.neg_occurrences.push(std::move(true_side));
    state.assignment.push(0);
  }
  // Both forms: the walk with early stops, and the one over whole counts.
  EXPECT_EQ(pick_greedy(state, clause.data(), k), c.expected);
  std::vector<uint64_t> whole(k);
  for (size_t t = 0; t < k; ++t) whole[t] = break_count(state, t);
  EXPECT_EQ(whole, c.breaks);
  EXPECT_EQ(pick_greedy_counted(state, clause.data(), whole.data(), k), c.expected);
}

// A count of 1 ends the scan, so {1, 1} keeps the score 1010 although 1003 would follow. In the
// equal case the third literal's 3 is capped to 2, giving 2008 after two scores of 2007, and the
// first of those stays.
INSTANTIATE_TEST_SUITE_P(Cases, Greedy,
                         ::testing::Values(
                             // Scores 3010, then 3 (capped) * 1000 + 6 = 3006, then 2050: the
                             // uncapped 5006 would have lost to the first literal.
                             GreedyCase{"CappedCountTakesPlaceThenLowerBreakWins", {3, 5, 2}, {10, 6, 50}, 2},
                             GreedyCase{"CappedCountWinsOnOccurrences", {3, 5, 4}, {10, 6, 9}, 1},
                             GreedyCase{"BreakOneStopsTheScan", {1, 1}, {10, 3}, 0},
                             GreedyCase{"EqualScoresKeepTheEarlier", {2, 2, 3}, {7, 7, 8}, 0},
                             GreedyCase{"SingleLiteral", {4}, {9}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ControllerCadenceCase {
  const char* name;
  uint64_t adjust_interval;
  uint64_t max_flips;
  int runs;  // controller runs expected
};

class ControllerCadence : public ::testing::TestWithParam<ControllerCadenceCase> {};

TEST_P(ControllerCadence, RunsAtPositiveMultiplesBeforeTheStep) {
  const ControllerCadenceCase& c = GetParam();
  // Unsatisfiable over two variables: the search never ends early.
  auto state = solver_test::make_state({{1, 2}, {-1, -2}, {1, -2}, {-1, 2}}, {0, 0});
  NoiseController controller = controller_for(state);
  NoiseController expected = controller;
  std::vector<uint64_t> lengths_after_flip;
  // The observer runs after each flip, so entry s - 1 is the list length that step s starts from,
  // stale entries included.
  const SearchResult result = run_search(state, SearchSchedule{c.max_flips, c.adjust_interval, 0.2}, controller,
                                         [&](uint64_t) { lengths_after_flip.push_back(state.unsat_clauses.size()); });
  EXPECT_EQ(result.flips, c.max_flips);
  int runs = 0;
  // Replays the adjustments on the copy taken before the search. Step 0 and a step equal to
  // max_flips are left out, so 31 flips at interval 3 adjust before steps 3, 6 and so on up to 30,
  // which is 10 times.
  for (uint64_t s = 1; s < c.max_flips; ++s) {
    if (s % c.adjust_interval != 0) continue;
    adjust_noise(expected, 0.2, lengths_after_flip[s - 1]);
    ++runs;
  }
  EXPECT_EQ(runs, c.runs);
  EXPECT_EQ(controller.last_unsat_count, expected.last_unsat_count);
  EXPECT_EQ(controller.noise, expected.noise);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerCadence,
                         ::testing::Values(ControllerCadenceCase{"NotAtStepZero", 1, 1, 0},
                                           ControllerCadenceCase{"EveryStepAfterTheFirst", 1, 40, 39},
                                           ControllerCadenceCase{"NotOnTheStepThatIsNeverStarted", 3, 3, 0},
                                           ControllerCadenceCase{"EveryThirdStep", 3, 31, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, WideCountsKeepLongClausesExact) {
  // 256 true literals in one clause: the 8-bit count would read 0 and send
  // the search after a satisfied clause; the wide count reads 256.
  Table clauses(1);
  for (int32_t v = 1; v <= 256; ++v) clauses[0].push_back(-v);
  auto state = solver_test::make_state<uint32_t>(clauses, std::vector<uint8_t>(256, 0));
  NoiseController controller;
  // The run helper takes 8-bit states, so the search is called directly here, without an observer.
  const SearchResult result = run_search(state, budget(10), controller);
  EXPECT_EQ(result.outcome, SearchOutcome::solved);
  EXPECT_EQ(result.flips, 0u);
}

}  // namespace
}  // namespace native_sat

namespace native_sat {
namespace {

// The step's choice recomputed from the clauses alone: break counts by
// evaluating every clause, then the first free literal, the walk, and the
// greedy score with each count capped at the best so far.
uint64_t model_choice(const Table& clauses, const std::vector<uint8_t>& values, const std::vector<int32_t>& clause,
                      uint64_t r, uint64_t threshold) {
  // The value of variable v sits at index v - 1, and a literal is true when its sign agrees with
  // it.
  auto is_true = [&](int32_t l) { return (l > 0) == (values[std::abs(l) - 1] != 0); };
  std::vector<uint64_t> breaks, totals;
  for (const int32_t l : clause) {
    const int32_t v = std::abs(l);
    uint64_t b = 0, total = 0;
    for (const auto& other : clauses) {
      int true_literals = 0;
      bool holds_v_true = false;
      for (const int32_t m : other) {
        if (std::abs(m) == v) ++total;
        if (is_true(m)) {
          ++true_literals;
          if (std::abs(m) == v) holds_v_true = true;
        }
      }
      // Flipping v breaks a clause just when v's literal is the sole true one in it.
      if (holds_v_true && true_literals == 1) ++b;
    }
    breaks.push_back(b);
    totals.push_back(total);
  }
  // A free literal wins in clause order, before r is looked at.
  for (size_t t = 0; t < clause.size(); ++t)
    if (breaks[t] == 0) return std::abs(clause[t]) - 1;
  if (r < threshold) return std::abs(clause[0]) - 1;
  uint64_t best_break = UINT64_MAX, best_score = UINT64_MAX, best = std::abs(clause[0]) - 1;
  for (size_t t = 0; t < clause.size(); ++t) {
    // A literal with more breaks competes at the best count so far, so it can win on fewer
    // occurrences: after 3 breaks and 10 occurrences (3010), 5 breaks and 6 occurrences score
    // 3006. The first literal's own count replaces UINT64_MAX before the multiplication, so the
    // starting value cannot overflow it.
    const uint64_t capped = std::min(breaks[t], best_break);
    if (capped * 1000 + totals[t] < best_score) {
      best_score = capped * 1000 + totals[t];
      best_break = capped;
      best = std::abs(clause[t]) - 1;
    }
    // Counts of 0 have returned above, so 1 is the lowest possible and later literals are not
    // weighed, even on occurrences.
    if (best_break < 2) break;
  }
  return best;
}

TEST(PickVariable, AgreesWithTheRuleOnShortAndLongClauses) {
  // The fixed seed repeats the same 200 rounds on each run; adding or moving a draw changes every
  // formula after it.
  satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(99);
  const uint64_t threshold = satisfiability::scaled_threshold(0.52);
  for (int round = 0; round < 200; ++round) {
    const int32_t n = 12;
    const uint64_t length = 2 + rng.next64() % 11;  // 2..12 literals
    Table clauses;
    for (int c = 0; c < 30; ++c) {
      std::vector<int32_t> clause;
      std::vector<bool> used(n + 1, false);
      // Clause 0 has a fixed length of at most 12, the number of distinct variables, so the loop
      // can end. For the other clauses the bound is drawn anew at each check: it is at least 2 and
      // at most 4, so they end with 2 to 4 literals.
      while (clause.size() < (c == 0 ? length : 2 + rng.next64() % 3)) {
        const int32_t v = 1 + static_cast<int32_t>(rng.next64() % n);
        if (used[v]) continue;
        used[v] = true;
        clause.push_back(rng.next64() & 1 ? v : -v);
      }
      clauses.push_back(clause);
    }
    std::vector<uint8_t> values(n);
    for (auto& value : values) value = rng.next64() & 1;
    // The choice is defined for a false clause, so each literal of clause 0 is made false; its
    // variables are distinct, so no assignment here undoes another.
    for (const int32_t l : clauses[0]) values[std::abs(l) - 1] = l > 0 ? 0 : 1;  // clause 0 false
    auto state = solver_test::make_state(clauses, values);
    const uint64_t r = rng.next64();
    EXPECT_EQ(pick_variable(state, state.clauses[0].data(), length, r, threshold),
              model_choice(clauses, values, clauses[0], r, threshold))
        << "round " << round << ", " << length << " literals";
  }
}

}  // namespace
}  // namespace native_sat
