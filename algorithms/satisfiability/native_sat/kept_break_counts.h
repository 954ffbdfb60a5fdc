// Break counts kept up to date by the flips, over the packed formula. Each
// clause carries, next to its true count (the state's true_counts), the
// exclusive-or of the indices of its true variables: while the count is 1
// that is the one variable the clause depends on. Each variable carries its
// break count, the number of clauses that depend on it alone. A flip adjusts
// both as the counts pass through 0, 1 and 2, so a step reads a break count
// instead of walking a list.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/packed_formula.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// The flip walks the losing list in batches of this many clauses, gathering
// the ones it empties and appending them after each batch.
inline constexpr uint64_t emptied_batch = 16;

struct KeptBreakCounts {
  // Per clause, the exclusive-or of its true variables' indices (each below
  // 2^31).
  support::Vec<uint32_t> true_variables;
  // Per variable, the number of clauses that depend on it alone.
  support::Vec<uint32_t> breaks;
};

// The true variables and break counts of the state as it stands, read from
// the packed clauses and the state's true counts.
template <typename Count>
KeptBreakCounts count_breaks(const PackedFormula& formula, const support::Vec<Count>& true_counts,
                             const support::Vec<uint8_t>& assignment) {
  KeptBreakCounts kept;
  const uint64_t clause_count = true_counts.size();
  kept.true_variables = support::Vec<uint32_t>::with_capacity(clause_count);
  kept.breaks = support::Vec<uint32_t>::zeroed(assignment.size());
  for (uint64_t k = 0; k < clause_count; ++k) {
    uint32_t true_variables = 0;
    const Literal* literals = formula.clause_begin(k);
    for (uint64_t t = 0; t < formula.clause_length(k); ++t) {
      const uint64_t v = variable_of(literals[t]);
      if ((literals[t] > 0) == (assignment[v] == 1)) true_variables ^= static_cast<uint32_t>(v);
    }
    kept.true_variables.push(true_variables);
    if (true_counts[k] == 1) ++kept.breaks[true_variables];
  }
  return kept;
}

// The flip of variable `v` with the same effect on assignment, true counts
// and unsat_clauses as flip_variable (gains first, then losses in list
// order, each clause that drops to 0 appended), keeping the true variables
// and break counts exact:
//   gain 0 -> 1: the clause now depends on v alone;
//   gain 1 -> 2: its former only true variable no longer breaks it;
//   loss 2 -> 1: its remaining true variable now breaks it;
//   loss 1 -> 0: it depended on v, and is unsatisfied now.
// Afterwards v's break count is the number of its gains from 0, so v's own
// slot is free during the flip: an update that does not apply is sent
// there, which keeps the counts' transitions (unpredictable) out of the
// branches. The clauses that drop to 0 are gathered in a batch and appended
// after its walk, so that whether a clause empties is not a branch either.
template <typename Count>
[[gnu::always_inline]] inline void flip_keeping_breaks(const PackedFormula& formula, KeptBreakCounts& kept,
                                                       support::Vec<uint8_t>& assignment,
                                                       support::Vec<Count>& true_counts,
                                                       support::Vec<uint64_t>& unsat_clauses, uint64_t v) {
  const uint8_t old = assignment[v];
  const uint32_t* const lists = formula.occurrences.data();
  const uint32_t* const positive = lists + formula.occurrence_start[2 * v];
  const uint32_t* const negative = lists + formula.occurrence_start[2 * v + 1];
  const uint32_t* const end = lists + formula.occurrence_start[2 * v + 2];
  const uint32_t* const gaining = old ? negative : positive;
  const uint32_t* const gaining_end = old ? end : negative;
  const uint32_t* const losing = old ? positive : negative;
  const uint32_t* const losing_end = old ? negative : end;
  Count* const counts = true_counts.data();
  uint32_t* const true_variables_of = kept.true_variables.data();
  uint32_t* const breaks = kept.breaks.data();
  const uint32_t variable = static_cast<uint32_t>(v);

  uint32_t now_breaking = 0;
  for (const uint32_t* p = gaining; p != gaining_end; ++p) {
    const uint32_t clause = *p;
    const Count count = counts[clause];
    const uint32_t true_variables = true_variables_of[clause];
    now_breaking += count == 0 ? 1 : 0;
    --breaks[count == 1 ? true_variables : variable];
    counts[clause] = static_cast<Count>(count + 1);
    true_variables_of[clause] = true_variables ^ variable;
  }
  // The losing list in batches: the walk over a batch calls nothing, and
  // the appends (which may grow the list) follow it.
  for (const uint32_t* batch = losing; batch != losing_end;) {
    const uint64_t left = static_cast<uint64_t>(losing_end - batch);
    const uint32_t* const batch_end = batch + (left < emptied_batch ? left : emptied_batch);
    uint32_t emptied[emptied_batch];
    uint64_t emptied_count = 0;
    for (const uint32_t* p = batch; p != batch_end; ++p) {
      const uint32_t clause = *p;
      const Count count = static_cast<Count>(counts[clause] - 1);
      const uint32_t true_variables = true_variables_of[clause] ^ variable;
      counts[clause] = count;
      true_variables_of[clause] = true_variables;
      ++breaks[count == 1 ? true_variables : variable];
      emptied[emptied_count] = clause;
      emptied_count += count == 0 ? 1 : 0;
    }
    for (uint64_t k = 0; k < emptied_count; ++k) unsat_clauses.push(emptied[k]);
    batch = batch_end;
  }
  breaks[v] = now_breaking;
  assignment[v] = static_cast<uint8_t>(1 - old);
}

}  // namespace native_sat
