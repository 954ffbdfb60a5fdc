// Per-variable occurrence lists of the simplified formula: for each variable
// the ascending indices of the clauses in which it occurs positively
// (pos_occurrences) and negatively (neg_occurrences).
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// Fills `pos_occurrences` and `neg_occurrences` with `variable_count` lists
// each. A list that some literal reaches first gets room for exactly
// m / n + 1 entries (integer division), then grows by the usual rule; a list
// that no literal reaches owns no storage. Every literal must name a variable
// below `variable_count`.
void build_occurrence_lists(const ClauseList& clauses, uint64_t variable_count, OccurrenceTable& pos_occurrences,
                            OccurrenceTable& neg_occurrences);

// The sum of the clause lengths.
uint64_t count_literals(const ClauseList& clauses);

}  // namespace native_sat
