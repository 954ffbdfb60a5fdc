/*
 * Checks the whole solve by result and by phase: preprocessing, building the start state,
 * computing a schedule, then searching. One test runs these phases by hand on a generated
 * challenge, and the next sends the same challenge through solve_challenge and expects the same
 * assignment. The rest use solve_challenge alone, on small hand-written tables, larger generated
 * instances and one very wide clause. RecordingCallback captures the saves: an all-false one comes
 * first, and a second follows only when the solve reaches an answer.
 */
#include "algorithms/satisfiability/native_sat/solve_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algorithms/satisfiability/native_sat/initial_assignment.h"
#include "algorithms/satisfiability/native_sat/preprocess.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/search.h"
#include "challenges/satisfiability/instance_generator.h"
#include "host/module_session.h"
#include "solver_test_support.h"
#include "support/fatal_error.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

using solver_test::RecordingCallback;
using solver_test::Table;

const uint8_t zero_seed[32] = {};

// A generated challenge, released with the challenge library's own call.
struct GeneratedChallenge {
  sat_abi::Challenge challenge;
  GeneratedChallenge(const uint8_t (&seed)[32], sat_abi::Difficulty difficulty)
      : challenge(satisfiability::generate_instance(seed, difficulty)) {}
  // Runs at scope end, including when a failed ASSERT returns early from the test.
  ~GeneratedChallenge() { satisfiability::release_challenge(challenge); }
  // Copies the literals into vectors of its own, so the table stays usable apart from the
  // challenge's memory.
  Table table() const {
    Table clauses;
    for (uint64_t i = 0; i < challenge.clauses.length; ++i) {
      const auto& clause = challenge.clauses.data[i];
      clauses.emplace_back(clause.data, clause.data + clause.length);
    }
    return clauses;
  }
};

// The challenge from 32 zero seed bytes at 20 variables and ratio 3.000,
// followed phase by phase.
TEST(WholeRun, ZeroSeedTwentyVariablesPhaseByPhase) {
  const GeneratedChallenge generated(zero_seed, {20, 3000});
  const Table original = generated.table();
  // The ratio is given in thousandths: 20 * 3000 / 1000 = 60 clauses. ASSERT rather than EXPECT,
  // because the next lines index the table.
  ASSERT_EQ(original.size(), 60u);
  EXPECT_EQ(original[0], (std::vector<int32_t>{3, -16, -18}));
  EXPECT_EQ(original[1], (std::vector<int32_t>{19, 19, -18}));
  EXPECT_EQ(original[2], (std::vector<int32_t>{5, 20, -4}));

  SimplifiedFormula formula = preprocess_clauses(copy_clauses(generated.challenge), 20, zero_seed);
  ASSERT_FALSE(formula.unsatisfiable);
  EXPECT_EQ(formula.clauses.size(), 55u);
  // 163 literals over 55 clauses is just under three each, so at least one remaining clause is
  // shorter than the three-literal rows above.
  EXPECT_EQ(count_literals(formula.clauses), 163u);

  // The formula is moved into the state, so its clause and literal counts have to be checked
  // before this call.
  SolverState<uint8_t> state = build_solver_state<uint8_t>(std::move(formula), 20, zero_seed);
  EXPECT_EQ(solver_test::true_variables(solver_test::to_vector(state.assignment)),
            (std::vector<uint64_t>{1, 2, 9, 11, 13, 14, 18}));
  EXPECT_EQ(solver_test::to_vector(state.unsat_clauses), (std::vector<uint64_t>{1, 8, 33, 44}));

  // The schedule takes the simplified sizes, not the generated ones: 55 clauses rather than 60, a
  // ratio of 55 / 20 = 2.75.
  const SearchSchedule schedule = build_search_schedule(20, clause_ratio_of(20, 55), mean_clause_length_of(163, 55));
  EXPECT_EQ(schedule.max_flips, 48843767u);
  EXPECT_EQ(schedule.adjust_interval, 50u);
  // Compared exactly, so even reordering the floating-point arithmetic in the schedule can change
  // the last bit and fail here.
  EXPECT_EQ(schedule.reset_threshold, 0.19583333333333333);

  NoiseController controller;
  // Set before the search, while the state still holds its starting list of four unsatisfied
  // clauses.
  controller.last_unsat_count = state.unsat_clauses.size();
  std::vector<uint64_t> flipped;
  // The hook receives zero-based variables; adding 1 gives the numbering used by the literals.
  const SearchResult result = run_search(state, schedule, controller, [&](uint64_t v) { flipped.push_back(v + 1); });
  EXPECT_EQ(result.outcome, SearchOutcome::solved);
  // Variable 18 starts true and 19 false, so {19, 19, -18} is unsatisfied until the first flip
  // makes 18 false. Flipping 8 and 10 to true then gives the final set below.
  EXPECT_EQ(flipped, (std::vector<uint64_t>{18, 8, 10}));
  EXPECT_EQ(solver_test::true_variables(solver_test::to_vector(state.assignment)),
            (std::vector<uint64_t>{1, 2, 8, 9, 10, 11, 13, 14}));
}

TEST(WholeRun, ZeroSeedTwentyVariablesSavesTwice) {
  const GeneratedChallenge generated(zero_seed, {20, 3000});
  RecordingCallback recorder;
  EXPECT_EQ(solve_challenge(generated.challenge, recorder.callback(), nullptr), sat_abi::success);
  ASSERT_EQ(recorder.saves.size(), 2u);
  EXPECT_EQ(recorder.saves[0], std::vector<uint8_t>(20, 0));
  // Same set as the phase-by-phase test ends with; a change to the random draws or their order
  // would alter both.
  EXPECT_EQ(solver_test::true_variables(recorder.saves[1]), (std::vector<uint64_t>{1, 2, 8, 9, 10, 11, 13, 14}));
  EXPECT_TRUE(solver_test::satisfies(generated.table(), recorder.saves[1]));
}

struct SmallCall {
  const char* name;
  uint64_t variable_count;
  Table clauses;
  // Expected number of saves: 1 when the solve ends without an answer, 2 when an assignment is
  // reported.
  size_t saves;
  // False where there is no answer to check, and also where a clause names a variable beyond the
  // count, since satisfies() rejects such a literal even in a clause that is already true.
  bool last_save_is_checked;  // the last save must satisfy the clauses
};

// The instances register under "Cases/SolveChallenge", so the plain tests below that use the name
// SolveChallenge form a separate suite.
class SolveChallenge : public ::testing::TestWithParam<SmallCall> {};

TEST_P(SolveChallenge, SavesAndSucceeds) {
  const SmallCall& c = GetParam();
  // A refused save must change neither the result nor the number of saves, so both runs share the
  // same expectations.
  for (const bool refuse : {false, true}) {
    const host::HostChallenge challenge(c.clauses, zero_seed, c.variable_count);
    RecordingCallback recorder;
    recorder.refuse = refuse;
    EXPECT_EQ(solve_challenge(challenge.view(), recorder.callback(), nullptr), sat_abi::success);
    ASSERT_EQ(recorder.saves.size(), c.saves) << (refuse ? "refusing" : "accepting");
    EXPECT_EQ(recorder.saves[0], std::vector<uint8_t>(c.variable_count, 0));
    if (c.last_save_is_checked) {
      EXPECT_EQ(recorder.saves.back().size(), c.variable_count);
      EXPECT_TRUE(solver_test::satisfies(c.clauses, recorder.saves.back()));
    }
    // Each refusal hands over a newly allocated error object, so the release count must equal the
    // save count; accepted saves create none.
    EXPECT_EQ(recorder.errors_released, refuse ? static_cast<int>(c.saves) : 0);
  }
}

// In "EverythingForcedIsReported", {-2} makes 2 false, which leaves {1, 2} needing 1 true, so no
// choice remains. In "LiteralAboveNDroppedAsSatisfied", {1} already satisfies {1, 4}, so the
// out-of-range 4 does no harm. Row names become test names, so they must be unique and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolveChallenge,
    ::testing::Values(SmallCall{"NoVariablesNoClauses", 0, {}, 2, true},
                      SmallCall{"EmptyClauseEndsAfterFirstSave", 2, {{1, 2}, {}}, 1, false},
                      SmallCall{"OppositeUnitsEndAfterFirstSave", 1, {{1}, {-1}}, 1, false},
                      SmallCall{"EverythingForcedIsReported", 2, {{1, 2}, {-2}}, 2, true},
                      SmallCall{"OnlyTautologiesIsReported", 3, {{1, -1}, {2, 3, -2}, {3, -3, 3}}, 2, true},
                      SmallCall{"LiteralAboveNDroppedAsSatisfied", 3, {{1}, {1, 4}, {2, 3}}, 2, false},
                      SmallCall{"SmallSatisfiable", 4, {{1, 2}, {-1, 3}, {-3, -2}, {4, -1}, {2, 4}}, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SolveChallenge, LiteralAboveVariableCountIsFatalAfterFirstSave) {
  // Unlike the table row with {1, 4}, no unit clause satisfies {3, 4} here, so literal 4 is still
  // present with only 3 variables.
  const host::HostChallenge challenge({{1, 2}, {3, 4}}, zero_seed, 3);
  RecordingCallback recorder;
  try {
    solve_challenge(challenge.view(), recorder.callback(), nullptr);
    FAIL() << "expected a fatal error";
  } catch (const support::FatalError& error) {
    EXPECT_EQ(error.message(), "clause literal names a variable above the challenge's variable count");
  }
  // The all-false save is made before the bad literal is detected, so it is recorded even though
  // the call throws.
  EXPECT_EQ(recorder.saves, (std::vector<std::vector<uint8_t>>{{0, 0, 0}}));
}

TEST(SolveChallenge, GeneratedInstancesAreSolvedAndChecked) {
  for (uint8_t k = 1; k <= 12; ++k) {
    uint8_t seed[32] = {};
    seed[0] = k;
    // Varies the last byte along with the first; the largest value, 12 * 7 = 84, fits in a byte.
    seed[31] = static_cast<uint8_t>(k * 7);
    const GeneratedChallenge generated(seed, {300, 3500});
    RecordingCallback recorder;
    EXPECT_EQ(solve_challenge(generated.challenge, recorder.callback(), nullptr), sat_abi::success);
    // Must hold before saves[1] is read; the streamed number identifies the failing seed.
    ASSERT_EQ(recorder.saves.size(), 2u) << int{k};
    EXPECT_TRUE(solver_test::satisfies(generated.table(), recorder.saves[1])) << int{k};
  }
}

TEST(SolveChallenge, ClauseOfMoreThan255LiteralsIsCountedExactly) {
  // One clause of 256 negative literals. Each variable starts true only
  // with probability 0.003; a seed whose first 256 draws are all at or above
  // it starts all false, so all 256 literals are true and the formula is
  // satisfied before the first flip. An 8-bit count would read 0 here and
  // flip a variable first.
  Table clauses(1);
  for (int32_t v = 1; v <= 256; ++v) clauses[0].push_back(-v);
  uint8_t seed[32] = {};
  // A try succeeds with probability 0.997^256, about 0.46, so a suitable value turns up after a
  // few attempts.
  for (uint64_t value = 0;; ++value) {
    satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(value);
    bool all_false = true;
    for (int v = 0; v < 256; ++v) all_false &= satisfiability::unit_float(rng) >= 0.003;
    if (!all_false) continue;
    // Stores the value in the first eight seed bytes, lowest byte first, and leaves the other 24
    // zero. The test depends on the solver drawing its starting values from the same stream that
    // expand_u64_seed(value) gives here.
    for (int b = 0; b < 8; ++b) seed[b] = static_cast<uint8_t>(value >> (8 * b));
    break;
  }
  const host::HostChallenge challenge(clauses, seed, 256);
  RecordingCallback recorder;
  EXPECT_EQ(solve_challenge(challenge.view(), recorder.callback(), nullptr), sat_abi::success);
  ASSERT_EQ(recorder.saves.size(), 2u);
  // An all-false second save shows that no variable was left flipped; the size check above makes
  // sure this is not just the initial save.
  EXPECT_EQ(recorder.saves[1], std::vector<uint8_t>(256, 0));
}

}  // namespace
}  // namespace native_sat
