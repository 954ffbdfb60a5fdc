// The flip: the one operation of the search that writes the assignment and
// the true counts, and the only one that appends to the unsatisfied list.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// Flips variable `v` (below n). Every clause whose literal on v turns true
// gains one true literal first; then every clause whose literal turns false
// loses one, and each that drops to zero is appended to unsat_clauses, in the
// losing list's (ascending) order. Entries are never removed here, so a
// clause may be listed again or stay listed after it is satisfied.
template <typename Count>
inline void flip_variable(SolverState<Count>& state, uint64_t v) {
  const uint8_t old = state.assignment[v];
  const OccurrenceList& gaining = old ? state.neg_occurrences[v] : state.pos_occurrences[v];
  const OccurrenceList& losing = old ? state.pos_occurrences[v] : state.neg_occurrences[v];
  Count* const counts = state.true_counts.data();
  for (const uint64_t clause : gaining) counts[clause] = static_cast<Count>(counts[clause] + 1);
  for (const uint64_t clause : losing) {
    const Count count = static_cast<Count>(counts[clause] - 1);
    counts[clause] = count;
    if (count == 0) state.unsat_clauses.push(clause);
  }
  state.assignment[v] = static_cast<uint8_t>(1 - old);
}

}  // namespace native_sat
