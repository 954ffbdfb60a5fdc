// The walk over the packed formula with kept break counts: a step reads the
// break count of each of the clause's variables instead of walking their
// lists, and the flip keeps those counts exact. It decides every step
// exactly as the list walk does, from the same counts; it needs the 32-bit
// offsets of the packed formula. It takes the state's occurrence lists over
// (their packed copy replaces them), so the state leaves the search without
// them.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/greedy_choice.h"
#include "algorithms/satisfiability/native_sat/kept_break_counts.h"
#include "algorithms/satisfiability/native_sat/packed_formula.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// Clauses are read ahead up to this many literals (generated ones hold 3).
inline constexpr uint64_t prefetched_literals = 8;

// Formulas of more literals than this read each step's lists ahead: below,
// the packed copy (about 12 bytes a literal) stays within a core's own
// cache, where reading ahead only costs instructions.
inline constexpr uint64_t read_ahead_literals = uint64_t{1} << 17;

template <typename Count>
struct PackedWalk {
  SolverState<Count>& state;
  PackedFormula formula;
  KeptBreakCounts kept;
  bool reads_ahead;

  explicit PackedWalk(SolverState<Count>& searched)
      : state(searched),
        formula(pack_formula_releasing_lists(searched.clauses, searched.pos_occurrences, searched.neg_occurrences)),
        kept(count_breaks(formula, searched.true_counts, searched.assignment)),
        reads_ahead(formula.literals.size() > read_ahead_literals) {}

  bool is_satisfied(uint64_t clause) const { return state.true_counts[clause] != 0; }
  Literal* clause_begin(uint64_t clause) { return formula.clause_begin(clause); }
  uint64_t clause_length(uint64_t clause) const { return formula.clause_length(clause); }

  // The list walk's rule (pick_variable), read from the kept counts: the
  // first literal that breaks nothing, else the front literal on a walking
  // draw, else the greedy choice.
  [[gnu::always_inline]] uint64_t pick(const Literal* literals, uint64_t length, uint64_t r,
                                       uint64_t walk_threshold) const {
    if (reads_ahead) prefetch_clause_variables(literals, length);
    const uint32_t* const breaks = kept.breaks.data();
    for (uint64_t t = 0; t < length; ++t) {
      const uint64_t v = variable_of(literals[t]);
      if (breaks[v] == 0) return v;
    }
    if (r < walk_threshold) return variable_of(literals[0]);
    return pick_greedy_by(
        literals, length,
        [&](uint64_t t, uint64_t cap) {
          const uint64_t count = breaks[variable_of(literals[t])];
          return count < cap ? count : cap;
        },
        [&](uint64_t v) { return formula.occurrence_total(v); });
  }

  // Starts the reads a step makes on the clause's variables so that their
  // cache misses overlap: each break count and list bounds, then the start
  // of both lists of each variable (the flip walks both lists of one of
  // them). Only reads ahead; decides nothing.
  [[gnu::always_inline]] void prefetch_clause_variables(const Literal* literals, uint64_t length) const {
    const uint64_t ahead = length < prefetched_literals ? length : prefetched_literals;
    for (uint64_t t = 0; t < ahead; ++t) {
      const uint64_t v = variable_of(literals[t]);
      __builtin_prefetch(kept.breaks.data() + v);
      __builtin_prefetch(formula.occurrence_start.data() + 2 * v);
    }
    for (uint64_t t = 0; t < ahead; ++t) {
      const uint64_t v = variable_of(literals[t]);
      const uint32_t* const bounds = formula.occurrence_start.data() + 2 * v;
      __builtin_prefetch(formula.occurrences.data() + bounds[0]);
      __builtin_prefetch(formula.occurrences.data() + bounds[1]);
    }
  }

  // The entries the flip of v appends: the clauses that depend on v alone.
  uint64_t appended_by_flip(uint64_t v) const { return kept.breaks[v]; }

  // A clause's true count and its literals, for a pick to come.
  [[gnu::always_inline]] void read_ahead_clause(uint64_t clause) const {
    __builtin_prefetch(state.true_counts.data() + clause);
    __builtin_prefetch(formula.clause_begin(clause));
  }

  [[gnu::always_inline]] void flip(uint64_t v) {
    flip_keeping_breaks(formula, kept, state.assignment, state.true_counts, state.unsat_clauses, v);
  }

  // Hands the literal order back to the state's clauses.
  void finish() { unpack_literal_order(formula, state.clauses); }
};

}  // namespace native_sat
