// The walk over the state's own lists: each step walks the true-side lists
// of the clause's variables to count their breaks, and the flip is
// flip_variable. It serves every formula, whatever its size.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/flip.h"
#include "algorithms/satisfiability/native_sat/greedy_choice.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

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

inline uint64_t occurrence_total(const OccurrenceTable& pos_occurrences, const OccurrenceTable& neg_occurrences,
                                 uint64_t v) {
  return pos_occurrences[v].size() + neg_occurrences[v].size();
}

// The greedy choice with each count walked only until it reaches the best
// break count so far.
template <typename Count>
inline uint64_t pick_greedy(const SolverState<Count>& state, const Literal* literals, uint64_t length) {
  return pick_greedy_by(
      literals, length,
      [&](uint64_t t, uint64_t cap) { return capped_break_count(state, variable_of(literals[t]), cap); },
      [&](uint64_t v) { return occurrence_total(state.pos_occurrences, state.neg_occurrences, v); });
}

// The same choice from whole break counts already known: capping a count at
// best_break is min(count, best_break), because a walk that stops on
// reaching the cap ends with exactly that.
template <typename Count>
inline uint64_t pick_greedy_counted(const SolverState<Count>& state, const Literal* literals, const uint64_t* breaks,
                                    uint64_t length) {
  return pick_greedy_by(
      literals, length, [breaks](uint64_t t, uint64_t cap) { return breaks[t] < cap ? breaks[t] : cap; },
      [&](uint64_t v) { return occurrence_total(state.pos_occurrences, state.neg_occurrences, v); });
}

// Clauses up to this length are decided from one walk per literal.
inline constexpr uint64_t counted_clause_length = 8;

// The last entry of a list, or its (possibly null) start when it is empty:
// an address to read ahead, chosen without a branch.
inline const uint64_t* last_entry_or_start(const OccurrenceList& list) {
  return list.data() + (list.empty() ? 0 : list.size() - 1);
}

// Starts the memory reads a step makes on the clause's variables, so that
// their cache misses overlap instead of following one another: first each
// variable's value and two list headers, then the data of both lists (the
// break count walks one, a flip both). Only reads ahead; decides nothing.
// A read ahead never faults, so empty lists are read ahead too (from their
// start, which may be null): the loop then has no branch in its body, and
// the metering charges it once, where it ends.
template <typename Count>
inline void prefetch_clause_variables(const SolverState<Count>& state, const Literal* literals, uint64_t length) {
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
    __builtin_prefetch(true_side.data());
    __builtin_prefetch(last_entry_or_start(true_side));
    __builtin_prefetch(false_side.data());
  }
}

// The choice in a short clause (at most counted_clause_length literals):
// each break is counted once, in order, stopping at the first literal that
// breaks nothing (the lists of the literals after it are not walked: on
// large formulas each walk is a run of cache misses); otherwise a draw
// below `walk_threshold` takes the front literal, and the greedy choice
// decides from the counts.
template <typename Count>
[[gnu::always_inline]] inline uint64_t pick_in_short_clause(const SolverState<Count>& state, const Literal* literals,
                                                            uint64_t length, uint64_t r, uint64_t walk_threshold) {
  prefetch_clause_variables(state, literals, length);
  uint64_t breaks[counted_clause_length];
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    breaks[t] = break_count(state, v);
    if (breaks[t] == 0) return v;
  }
  if (r < walk_threshold) return variable_of(literals[0]);
  return pick_greedy_counted(state, literals, breaks, length);
}

// The variable one step flips in clause `literals[0..length)`, after the
// random literal has been moved to the front; `r` is the step's draw. The
// first literal (from position 0) that breaks nothing is chosen; otherwise
// a draw below `walk_threshold` takes the front literal, and the greedy
// choice decides the rest. Short clauses decide from counts walked once
// each; longer ones walk with the early stops. The three-literal clause of
// generated formulas gets a copy of its own with the length a constant, so
// that its loops unroll without a test per position: fewer branches in the
// step, and so fewer blocks for the metering to charge.
// Always inlined into the loop: each return of a module function commits
// the metering figures, which a per-step call would pay every step.
template <typename Count>
[[gnu::always_inline]] inline uint64_t pick_variable(const SolverState<Count>& state, const Literal* literals,
                                                     uint64_t length, uint64_t r, uint64_t walk_threshold) {
  if (length == 3) return pick_in_short_clause(state, literals, 3, r, walk_threshold);
  if (length <= counted_clause_length) return pick_in_short_clause(state, literals, length, r, walk_threshold);
  prefetch_clause_variables(state, literals, length);
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    if (breaks_nothing(state, v)) return v;
  }
  if (r < walk_threshold) return variable_of(literals[0]);
  return pick_greedy(state, literals, length);
}

// Formulas of more clauses than this (some 100,000 literals in clauses of
// three) read the next step's picks ahead: below, the state stays within a
// core's own cache, where reading ahead only costs instructions.
inline constexpr uint64_t list_read_ahead_clauses = uint64_t{1} << 15;

// The walk's view of the state for the search loop.
template <typename Count>
struct ListWalk {
  SolverState<Count>& state;
  bool reads_ahead;

  explicit ListWalk(SolverState<Count>& searched)
      : state(searched), reads_ahead(searched.clauses.size() > list_read_ahead_clauses) {}

  bool is_satisfied(uint64_t clause) const { return state.true_counts[clause] != 0; }
  Literal* clause_begin(uint64_t clause) { return state.clauses[clause].data(); }
  uint64_t clause_length(uint64_t clause) const { return state.clauses[clause].size(); }
  [[gnu::always_inline]] uint64_t pick(const Literal* literals, uint64_t length, uint64_t r,
                                       uint64_t walk_threshold) const {
    return pick_variable(state, literals, length, r, walk_threshold);
  }
  // The entries the flip of v appends: v's break count, from the list the
  // pick has just walked.
  uint64_t appended_by_flip(uint64_t v) const { return break_count(state, v); }

  // A clause's true count and its literals, for a pick to come.
  [[gnu::always_inline]] void read_ahead_clause(uint64_t clause) const {
    __builtin_prefetch(state.true_counts.data() + clause);
    __builtin_prefetch(state.clauses[clause].data());
  }

  [[gnu::always_inline]] void flip(uint64_t v) { flip_variable(state, v); }
  void finish() {}
};

}  // namespace native_sat
