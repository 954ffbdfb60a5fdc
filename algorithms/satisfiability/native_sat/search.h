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

// v's whole break count, walked without early exits.
template <typename Count>
inline uint64_t break_count(const SolverState<Count>& state, uint64_t v) {
  const Count* const counts = state.true_counts.data();
  uint64_t breaks = 0;
  for (const uint64_t clause : true_side_list(state, v)) breaks += counts[clause] == 1 ? 1 : 0;
  return breaks;
}

inline uint64_t occurrence_total(const OccurrenceTable& pos_occurrences,
                                 const OccurrenceTable& neg_occurrences, uint64_t v) {
  return pos_occurrences[v].size() + neg_occurrences[v].size();
}

// The greedy choice among the literals of one clause, scanned from position
// 0: least 1000 * (capped) break count + occurrence total, the earlier literal
// winning ties, the scan ending once the best break count is below 2.
// `capped_breaks(t, cap)` is literal t's break count, or `cap` if smaller.
template <typename Count, typename CappedBreaks>
inline uint64_t pick_greedy_by(const SolverState<Count>& state, const Literal* literals,
                               uint64_t length, CappedBreaks&& capped_breaks) {
  uint64_t best_break = UINT64_MAX;
  uint64_t best_score = UINT64_MAX;
  uint64_t best_var = variable_of(literals[0]);
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    const uint64_t breaks = capped_breaks(t, best_break);
    const uint64_t score =
        breaks * 1000 + occurrence_total(state.pos_occurrences, state.neg_occurrences, v);
    if (score < best_score) {
      best_break = breaks;
      best_var = v;
      best_score = score;
    }
    if (best_break < 2) break;
  }
  return best_var;
}

// The greedy choice with each count walked only until it reaches the best
// break count so far.
template <typename Count>
inline uint64_t pick_greedy(const SolverState<Count>& state, const Literal* literals,
                            uint64_t length) {
  return pick_greedy_by(state, literals, length, [&](uint64_t t, uint64_t cap) {
    return capped_break_count(state, variable_of(literals[t]), cap);
  });
}

// The same choice from whole break counts already known: capping a count at
// best_break is min(count, best_break), because a walk that stops on
// reaching the cap ends with exactly that.
template <typename Count>
inline uint64_t pick_greedy_counted(const SolverState<Count>& state, const Literal* literals,
                                    const uint64_t* breaks, uint64_t length) {
  return pick_greedy_by(state, literals, length, [breaks](uint64_t t, uint64_t cap) {
    return breaks[t] < cap ? breaks[t] : cap;
  });
}

// Clauses up to this length are decided from one walk per literal.
inline constexpr uint64_t counted_clause_length = 8;

// Starts the memory reads a step makes on the clause's variables, so that
// their cache misses overlap instead of following one another: first each
// variable's value and two list headers, then the data of both lists (the
// break count walks one, a flip both). Only reads ahead; decides nothing.
template <typename Count>
inline void prefetch_clause_variables(const SolverState<Count>& state, const Literal* literals,
                                      uint64_t length) {
  const uint64_t ahead = length < counted_clause_length ? length : counted_clause_length;
  for (uint64_t t = 0; t < ahead; ++t) {
    const uint64_t v = variable_of(literals[t]);
    __builtin_prefetch(state.assignment.data() + v);
    __builtin_prefetch(state.pos_occurrences.data() + v);
    __builtin_prefetch(state.neg_occurrences.data() + v);
  }
  for (uint64_t t = 0; t < ahead; ++t) {
    const uint64_t v = variable_of(literals[t]);
    const bool value = state.assignment[v] != 0;
    const OccurrenceList& true_side = value ? state.pos_occurrences[v] : state.neg_occurrences[v];
    const OccurrenceList& false_side = value ? state.neg_occurrences[v] : state.pos_occurrences[v];
    if (!true_side.empty()) {
      __builtin_prefetch(true_side.data());
      __builtin_prefetch(true_side.data() + true_side.size() - 1);
    }
    if (!false_side.empty()) __builtin_prefetch(false_side.data());
  }
}

// The variable one step flips in clause `literals[0..length)`, after the
// random literal has been moved to the front; `r` is the step's draw. The
// first literal (from position 0) that breaks nothing is chosen; otherwise
// a draw below `walk_threshold` takes the front literal, and the greedy
// choice decides the rest. Short clauses count each break once and decide
// from the counts; longer ones walk with the early stops.
// Always inlined into the loop: each return of a module function commits
// the metering figures, which a per-step call would pay every step.
template <typename Count>
[[gnu::always_inline]] inline uint64_t pick_variable(const SolverState<Count>& state, const Literal* literals,
                              uint64_t length, uint64_t r, uint64_t walk_threshold) {
  prefetch_clause_variables(state, literals, length);
  if (length <= counted_clause_length) {
    uint64_t breaks[counted_clause_length];
    for (uint64_t t = 0; t < length; ++t) breaks[t] = break_count(state, variable_of(literals[t]));
    for (uint64_t t = 0; t < length; ++t)
      if (breaks[t] == 0) return variable_of(literals[t]);
    if (r < walk_threshold) return variable_of(literals[0]);
    return pick_greedy_counted(state, literals, breaks, length);
  }
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    if (breaks_nothing(state, v)) return v;
  }
  if (r < walk_threshold) return variable_of(literals[0]);
  return pick_greedy(state, literals, length);
}

// The literal a step moves to the front: r mod k, with the common
// three-literal clause taken by a division the compiler turns into a
// multiplication.
inline uint64_t pick_literal_position(uint64_t r, uint64_t length) {
  if (length == 3) return r % 3;
  return satisfiability::modulo_pick(r, length);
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
  // Walks the positive multiples of adjust_interval: the controller test
  // "s > 0 and s mod adjust_interval = 0" without a division per step.
  uint64_t next_adjustment = schedule.adjust_interval;

  for (uint64_t s = 0;;) {
    if (s == next_adjustment && s > 0) {
      adjust_noise(controller, schedule.reset_threshold, unsat.size());
      walk_threshold = satisfiability::scaled_threshold(controller.noise);
      next_adjustment += schedule.adjust_interval;
    }
    if (unsat.empty()) return {SearchOutcome::solved, s};

    // The step's only draw: it picks the clause (again after each stale
    // entry it removes), the literal moved to the front, and the walk.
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
      const uint64_t j = pick_literal_position(r, length);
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
