/*
 * Flattens nested clause and occurrence lists into two arrays with offset tables, and later copies
 * the literals back. Packing runs once before the search and unpacking once after it. Each offset
 * is the array's size just before a list is appended, so neighbouring offsets delimit a list.
 */
#include "algorithms/satisfiability/native_sat/packed_formula.h"

#include <cstring>

#include "algorithms/satisfiability/native_sat/occurrences.h"

namespace native_sat {
namespace {

void append_list(const OccurrenceList& list, PackedFormula& formula) {
  // Pushed before the append; an empty list therefore gives two equal offsets.
  formula.occurrence_start.push(static_cast<uint32_t>(formula.occurrences.size()));
  formula.occurrences.append(list.data(), list.size());
}

}  // namespace

bool fits_packed_formula(uint64_t clause_count, uint64_t literal_total) {
  return clause_count <= UINT32_MAX && literal_total <= UINT32_MAX;
}

PackedFormula pack_formula(const ClauseList& clauses, const OccurrenceTable& pos_occurrences,
                           const OccurrenceTable& neg_occurrences) {
  const uint64_t literal_total = count_literals(clauses);
  const uint64_t variable_count = pos_occurrences.size();
  PackedFormula formula;
  formula.literals = support::Vec<Literal>::with_capacity(literal_total);
  formula.clause_start = support::Vec<uint32_t>::with_capacity(clauses.size() + 1);
  for (const Clause& clause : clauses) {
    formula.clause_start.push(static_cast<uint32_t>(formula.literals.size()));
    formula.literals.append(clause.data(), clause.size());
  }
  // The closing offset lets the last clause find its end: lengths 3 and 2 give 0, 3, 5.
  formula.clause_start.push(static_cast<uint32_t>(formula.literals.size()));

  formula.occurrences = support::Vec<uint32_t>::with_capacity(literal_total);
  formula.occurrence_start = support::Vec<uint32_t>::with_capacity(2 * variable_count + 1);
  for (uint64_t v = 0; v < variable_count; ++v) {
    // Positive before negative for each variable, since readers index by 2v and 2v + 1.
    append_list(pos_occurrences[v], formula);
    append_list(neg_occurrences[v], formula);
  }
  formula.occurrence_start.push(static_cast<uint32_t>(formula.occurrences.size()));
  return formula;
}

void unpack_literal_order(const PackedFormula& formula, ClauseList& clauses) {
  for (uint64_t k = 0; k < clauses.size(); ++k) {
    const Literal* packed = formula.clause_begin(k);
    Clause& clause = clauses[k];
    // Lengths still match because the search only swaps literals within a clause.
    std::memcpy(clause.data(), packed, clause.size() * sizeof(Literal));
  }
}

}  // namespace native_sat
