// The search's packed copy of the formula: the literals of every clause in
// one array and the occurrence lists of every variable in another, indexed
// by 32-bit offsets. A step then reads one contiguous span per clause and
// per list instead of a list header and a separate block, and the whole
// copy takes about a third of the bytes of the per-clause and per-variable
// arrays it mirrors, so that more of it stays in the caches.
//
// The copy holds the same clauses in the same order, the same literal order
// inside each clause, and the same lists in the same (ascending) order as
// the state it was made from; the search changes only the literal order,
// which it hands back to the state's clauses when it ends.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

struct PackedFormula {
  // Clause k is literals[clause_start[k] .. clause_start[k + 1]).
  support::Vec<Literal> literals;
  support::Vec<uint32_t> clause_start;
  // Variable v's positive list is occurrences[occurrence_start[2v] ..
  // occurrence_start[2v + 1]), its negative list runs from there to
  // occurrence_start[2v + 2].
  support::Vec<uint32_t> occurrences;
  support::Vec<uint32_t> occurrence_start;

  const Literal* clause_begin(uint64_t k) const { return literals.data() + clause_start[k]; }
  Literal* clause_begin(uint64_t k) { return literals.data() + clause_start[k]; }
  uint64_t clause_length(uint64_t k) const { return clause_start[k + 1] - clause_start[k]; }
  uint64_t occurrence_total(uint64_t v) const { return occurrence_start[2 * v + 2] - occurrence_start[2 * v]; }
};

// Whether every offset and clause index of the packed copy fits 32 bits:
// at most 2^32 - 1 clauses and literals (the literal total bounds the
// occurrence total too).
bool fits_packed_formula(uint64_t clause_count, uint64_t literal_total);

// The packed copy of `clauses` and its occurrence lists, which must be the
// lists built from them. Requires fits_packed_formula.
PackedFormula pack_formula(const ClauseList& clauses, const OccurrenceTable& pos_occurrences,
                           const OccurrenceTable& neg_occurrences);

// The same copy, with the lists filled from the clauses instead: their
// bounds are taken from `pos_occurrences` and `neg_occurrences` (the lists
// built from the clauses), which are then released before the packed lists
// and literals are allocated, so that the copy adds next to nothing to the
// state's peak: the search reads only the packed lists, and nothing reads
// the state's lists after it. Requires fits_packed_formula.
PackedFormula pack_formula_releasing_lists(const ClauseList& clauses, OccurrenceTable& pos_occurrences,
                                           OccurrenceTable& neg_occurrences);

// Writes the literal order of every packed clause back into `clauses`, the
// list the copy was made from.
void unpack_literal_order(const PackedFormula& formula, ClauseList& clauses);

}  // namespace native_sat
