// The local search: a focused random walk. Each step draws one 64-bit word,
// picks a listed unsatisfied clause with it, moves a random literal of that
// clause to the front, and flips a variable that breaks nothing if there is
// one, else with probability `noise` the front literal's variable, else the
// variable of least score (1000 times its break count plus its occurrence
// total).
#pragma once

#include <cstdint>
#include <utility>

#include "algorithms/satisfiability/native_sat/flip.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"
#include "challenges/satisfiability/random_sources.h"

namespace native_sat {

enum class SearchOutcome { solved, budget_spent };

struct SearchResult {
  SearchOutcome outcome;
  uint64_t flips;
};

// Observers see every flipped variable; the product passes this one.
struct IgnoreFlips {
  void operator()(uint64_t /*variable*/) const {}
};

// The clauses that lose their true literal on `v` when v is flipped.
template <typename Count>
inline const OccurrenceList& true_side_list(const SolverState<Count>& state, uint64_t v) {
  return state.assignment[v] ? state.pos_occurrences[v] : state.neg_occurrences[v];
}

// True when no clause depends on v alone, i.e. v's break count is 0. Stops
// at the first clause with a true count of 1.
template <typename Count>
inline bool breaks_nothing(const SolverState<Count>& state, uint64_t v) {
  const Count* const counts = state.true_counts.data();
  for (const uint64_t clause : true_side_list(state, v))
    if (counts[clause] == 1) return false;
  return true;
}

// v's break count, or `cap` if that is smaller: the walk stops as soon as
// the count reaches the cap.
template <typename Count>
inline uint64_t capped_break_count(const SolverState<Count>& state, uint64_t v, uint64_t cap) {
  const Count* const counts = state.true_counts.data();
  uint64_t breaks = 0;
  for (const uint64_t clause : true_side_list(state, v)) {
    if (counts[clause] == 1) ++breaks;
    if (breaks >= cap) break;
  }
  return breaks;
}

// The greedy choice among the literals of one clause, scanned from position
// 0: least 1000 * (capped) break count + occurrence total, the earlier literal
// winning ties, the scan ending once the best break count is below 2.
template <typename Count>
inline uint64_t pick_greedy(const SolverState<Count>& state, const Literal* literals,
                            uint64_t length) {
  uint64_t best_break = UINT64_MAX;
  uint64_t best_score = UINT64_MAX;
  uint64_t best_var = variable_of(literals[0]);
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    const uint64_t breaks = capped_break_count(state, v, best_break);
    const uint64_t score =
        breaks * 1000 + state.pos_occurrences[v].size() + state.neg_occurrences[v].size();
    if (score < best_score) {
      best_break = breaks;
      best_var = v;
      best_score = score;
    }
    if (best_break < 2) break;
  }
  return best_var;
}

// The variable one step flips in clause `literals[0..length)`, after the
// random literal has been moved to the front; `r` is the step's draw.
template <typename Count>
inline uint64_t pick_variable(const SolverState<Count>& state, const Literal* literals,
                              uint64_t length, uint64_t r, uint64_t walk_threshold) {
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    if (breaks_nothing(state, v)) return v;
  }
  if (r < walk_threshold) return variable_of(literals[0]);
  return pick_greedy(state, literals, length);
}

// Runs steps s = 0, 1, ... until no listed clause is unsatisfied (solved) or
// `schedule.max_flips` flips have been made (budget spent). Requires
// max_flips > 0; `controller` starts at the base noise and the initial list
// length. The flip that uses up the budget is not checked for a solution.
template <typename Count, typename Observer = IgnoreFlips>
SearchResult run_search(SolverState<Count>& state, const SearchSchedule& schedule,
                        NoiseController& controller, Observer&& on_flip = Observer{}) {
  support::Vec<uint64_t>& unsat = state.unsat_clauses;
  const Count* const counts = state.true_counts.data();
  Clause* const clauses = state.clauses.data();
  uint64_t walk_threshold = satisfiability::scaled_threshold(controller.noise);
  uint64_t next_adjustment = schedule.adjust_interval;

  for (uint64_t s = 0;;) {
    if (s == next_adjustment && s > 0) {
      adjust_noise(controller, schedule.reset_threshold, unsat.size());
      walk_threshold = satisfiability::scaled_threshold(controller.noise);
      next_adjustment += schedule.adjust_interval;
    }
    if (unsat.empty()) return {SearchOutcome::solved, s};

    const uint64_t r = state.rng.next64();
    uint64_t clause_index;
    for (;;) {
      const uint64_t pos = satisfiability::modulo_pick(r, unsat.size());
      clause_index = unsat[pos];
      if (counts[clause_index] == 0) break;
      unsat.swap_remove(pos);
      if (unsat.empty()) return {SearchOutcome::solved, s};
    }

    Clause& clause = clauses[clause_index];
    Literal* const literals = clause.data();
    const uint64_t length = clause.size();
    if (length > 1) {
      const uint64_t j = satisfiability::modulo_pick(r, length);
      std::swap(literals[0], literals[j]);
    }

    const uint64_t v = pick_variable(state, literals, length, r, walk_threshold);
    flip_variable(state, v);
    on_flip(v);

    ++s;
    if (s == schedule.max_flips) return {SearchOutcome::budget_spent, s};
  }
}

}  // namespace native_sat
