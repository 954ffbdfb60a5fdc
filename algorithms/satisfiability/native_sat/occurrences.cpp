#include "algorithms/satisfiability/native_sat/occurrences.h"

namespace native_sat {
namespace {

OccurrenceTable empty_lists(uint64_t variable_count) {
  auto table = OccurrenceTable::with_capacity(variable_count);
  for (uint64_t v = 0; v < variable_count; ++v) table.push(OccurrenceList{});
  return table;
}

// The first room of a list, kept out of line so that the sizing loop stays a
// plain scan.
[[gnu::noinline]] void reserve_first_room(OccurrenceList& list, uint64_t room) {
  list.reserve_exact(room);
}

}  // namespace

void build_occurrence_lists(const ClauseList& clauses, uint64_t variable_count,
                            OccurrenceTable& pos_occurrences,
                            OccurrenceTable& neg_occurrences) {
  pos_occurrences = empty_lists(variable_count);
  neg_occurrences = empty_lists(variable_count);
  if (clauses.empty()) return;

  const uint64_t first_room = clauses.size() / variable_count + 1;
  for (const Clause& clause : clauses) {
    for (const Literal literal : clause) {
      OccurrenceList& list = literal > 0 ? pos_occurrences[variable_of(literal)]
                                         : neg_occurrences[variable_of(literal)];
      if (list.capacity() == 0) reserve_first_room(list, first_room);
    }
  }
  for (uint64_t k = 0; k < clauses.size(); ++k) {
    for (const Literal literal : clauses[k]) {
      OccurrenceList& list = literal > 0 ? pos_occurrences[variable_of(literal)]
                                         : neg_occurrences[variable_of(literal)];
      list.push(k);
    }
  }
}

uint64_t count_literals(const ClauseList& clauses) {
  uint64_t total = 0;
  for (const Clause& clause : clauses) total += clause.size();
  return total;
}

}  // namespace native_sat
