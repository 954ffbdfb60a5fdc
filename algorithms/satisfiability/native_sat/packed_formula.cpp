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

// The literals of every clause, one clause after another.
void pack_clauses(const ClauseList& clauses, uint64_t literal_total, PackedFormula& formula) {
  formula.literals = support::Vec<Literal>::with_capacity(literal_total);
  formula.clause_start = support::Vec<uint32_t>::with_capacity(clauses.size() + 1);
  for (const Clause& clause : clauses) {
    formula.clause_start.push(static_cast<uint32_t>(formula.literals.size()));
    formula.literals.append(clause.data(), clause.size());
  }
  formula.clause_start.push(static_cast<uint32_t>(formula.literals.size()));
}

// The packed list a literal's clause goes to: 2v for the literal +v, 2v + 1
// for -v (v the 0-based variable).
uint64_t packed_list_of(Literal literal) { return 2 * variable_of(literal) + (literal < 0 ? 1 : 0); }

// occurrence_start shifted by one list: entry i + 1 holds the start of list
// i, entry 0 is 0. Filling list i from entry i + 1 then moves that entry to
// the list's end, which is where list i + 1 starts: after the fill every
// entry is in place.
support::Vec<uint32_t> shifted_list_starts(const OccurrenceTable& pos_occurrences,
                                           const OccurrenceTable& neg_occurrences) {
  const uint64_t variable_count = pos_occurrences.size();
  auto starts = support::Vec<uint32_t>::with_capacity(2 * variable_count + 1);
  starts.push(0);
  uint64_t start = 0;
  for (uint64_t v = 0; v < variable_count; ++v) {
    starts.push(static_cast<uint32_t>(start));
    start += pos_occurrences[v].size();
    starts.push(static_cast<uint32_t>(start));
    start += neg_occurrences[v].size();
  }
  return starts;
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
  pack_clauses(clauses, literal_total, formula);
  formula.occurrences = support::Vec<uint32_t>::with_capacity(literal_total);
  formula.occurrence_start = support::Vec<uint32_t>::with_capacity(2 * variable_count + 1);
  for (uint64_t v = 0; v < variable_count; ++v) {
    append_list(pos_occurrences[v], formula);
    append_list(neg_occurrences[v], formula);
  }
  formula.occurrence_start.push(static_cast<uint32_t>(formula.occurrences.size()));
  return formula;
}

PackedFormula pack_formula_releasing_lists(const ClauseList& clauses, OccurrenceTable& pos_occurrences,
                                           OccurrenceTable& neg_occurrences) {
  const uint64_t literal_total = count_literals(clauses);
  PackedFormula formula;
  formula.occurrence_start = shifted_list_starts(pos_occurrences, neg_occurrences);
  pos_occurrences = OccurrenceTable{};
  neg_occurrences = OccurrenceTable{};
  pack_clauses(clauses, literal_total, formula);
  // Clauses in index order: each list comes out ascending.
  formula.occurrences = support::Vec<uint32_t>::zeroed(literal_total);
  uint32_t* const lists = formula.occurrences.data();
  uint32_t* const list_ends = formula.occurrence_start.data() + 1;
  for (uint64_t k = 0; k < clauses.size(); ++k)
    for (const Literal literal : clauses[k]) lists[list_ends[packed_list_of(literal)]++] = static_cast<uint32_t>(k);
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
