// Clause preprocessing: the two simplification phases that run on the
// solver's private copy of the clause list before any search.
//
// Phase 1 cleans each clause by itself (repeated literals, tautologies).
// Phase 2 propagates one-literal clauses until a pass changes nothing. Both
// phases fix the order of clauses and of literals exactly, because the search
// picks clauses by index and literals by position.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// The solver's private working copy of the challenge's clauses, clause by
// clause and literal by literal, in the same order.
ClauseList copy_clauses(const sat_abi::Challenge& challenge);

// Phase 1. Visits the clauses from the last to the first. In each clause of
// two or more literals a repeated literal is replaced by the clause's last
// literal (so [a, a, b, c] becomes [a, c, b]); then a clause holding some
// literal together with its negation is replaced by the list's last clause.
// Literals 0 and -2^31 equal their own negation, so their clauses go here.
// `seed` keys the duplicate sets.
void remove_duplicates_and_tautologies(ClauseList& clauses, const uint8_t (&seed)[sat_abi::seed_bytes]);

// Phase 2 on `formula.clauses`, with `formula.forced_true` and
// `formula.forced_false` sized to `variable_count` and all zero. Sets
// `formula.unsatisfiable` and stops when a clause has or is left with no
// literal. A literal whose variable is not below `variable_count` is a fatal
// error when a pass reaches it.
void propagate_units(SimplifiedFormula& formula, uint64_t variable_count);

// Both phases on `clauses`, a copy of the challenge's clause list.
SimplifiedFormula preprocess_clauses(ClauseList clauses, uint64_t variable_count,
                                     const uint8_t (&seed)[sat_abi::seed_bytes]);

}  // namespace native_sat
