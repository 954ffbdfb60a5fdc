// The solver's random generator, its initial assignment, the per-clause
// true-literal counts and the first list of unsatisfied clauses.
#pragma once

#include <cstdint>
#include <utility>

#include "algorithms/satisfiability/native_sat/occurrences.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"
#include "challenges/satisfiability/random_sources.h"

namespace native_sat {

// The generator of every solver decision: expand_u64_seed of seed bytes 0 to
// 7 read little-endian. Bytes 8 to 31 play no part.
satisfiability::Xoshiro256ppStream solver_generator(const uint8_t (&seed)[sat_abi::seed_bytes]);

// The drawn starting value of a variable with p positive and q negative
// occurrences; always exactly one step of `rng`. When q > 0 and p / q <= 1
// the variable is true only with probability 0.003; otherwise it is true
// with probability (p + 0.25) / ((p + q) + 1.2). Inlined into the drawing
// loop, where a call per variable would commit the metering figures at
// each return.
[[gnu::always_inline]] bool draw_initial_value(satisfiability::Xoshiro256ppStream& rng, uint64_t p, uint64_t q);

// One draw per variable in index order; forced values then override the
// draw, which is made all the same.
support::Vec<uint8_t> draw_initial_assignment(const OccurrenceTable& pos_occurrences,
                                              const OccurrenceTable& neg_occurrences,
                                              const support::Vec<uint8_t>& forced_true,
                                              const support::Vec<uint8_t>& forced_false,
                                              satisfiability::Xoshiro256ppStream& rng);

// The number of true literals of each clause under `assignment`, wrapping in
// the width of Count.
template <typename Count>
support::Vec<Count> count_true_literals(const ClauseList& clauses, const support::Vec<uint8_t>& assignment) {
  auto true_counts = support::Vec<Count>::zeroed(clauses.size());
  for (uint64_t k = 0; k < clauses.size(); ++k) {
    Count count = 0;
    for (const Literal literal : clauses[k]) {
      const uint8_t value = assignment[variable_of(literal)];
      if ((literal > 0) == (value == 1)) count = static_cast<Count>(count + 1);
    }
    true_counts[k] = count;
  }
  return true_counts;
}

// The clauses with no true literal, ascending, in a list with room for every
// clause.
template <typename Count>
support::Vec<uint64_t> list_unsatisfied(const support::Vec<Count>& true_counts) {
  auto unsat_clauses = support::Vec<uint64_t>::with_capacity(true_counts.size());
  for (uint64_t k = 0; k < true_counts.size(); ++k)
    if (true_counts[k] == 0) unsat_clauses.push(k);
  return unsat_clauses;
}

// Builds the whole search state from the simplified formula, in the fixed
// order: generator, occurrence lists, literal total, assignment, true
// counts, unsatisfied list.
template <typename Count>
SolverState<Count> build_solver_state(SimplifiedFormula&& formula, uint64_t variable_count,
                                      const uint8_t (&seed)[sat_abi::seed_bytes]) {
  SolverState<Count> state;
  state.variable_count = variable_count;
  state.clauses = std::move(formula.clauses);
  state.forced_true = std::move(formula.forced_true);
  state.forced_false = std::move(formula.forced_false);
  state.last_pass_input = std::move(formula.last_pass_input);
  state.rng = solver_generator(seed);
  build_occurrence_lists(state.clauses, variable_count, state.pos_occurrences, state.neg_occurrences);
  state.literal_total = count_literals(state.clauses);
  state.assignment = draw_initial_assignment(state.pos_occurrences, state.neg_occurrences, state.forced_true,
                                             state.forced_false, state.rng);
  state.true_counts = count_true_literals<Count>(state.clauses, state.assignment);
  state.unsat_clauses = list_unsatisfied(state.true_counts);
  return state;
}

}  // namespace native_sat
