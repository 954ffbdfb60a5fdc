// The solver's working state for one call of solve_challenge. Every array
// lives on the module heap through support::Vec and is released when the
// state goes out of scope, on a normal return as well as while a fatal error
// unwinds.
//
// Member order is release order reversed: the search's own arrays go first
// (unsat_clauses, true_counts, assignment, neg_occurrences, pos_occurrences),
// then the input of the last propagation pass, the forced flags, and last of
// all the simplified clause list.
#pragma once

#include <cstdint>

#include "abi/boundary_layout.h"
#include "challenges/satisfiability/random_sources.h"
#include "support/growable_array.h"

namespace native_sat {

using Literal = sat_abi::Literal;
using Clause = support::Vec<Literal>;
using ClauseList = support::Vec<Clause>;
using OccurrenceList = support::Vec<uint64_t>;
using OccurrenceTable = support::Vec<OccurrenceList>;

// The 0-based index of a literal's variable: |l| - 1 in 32-bit arithmetic,
// widened to 64 bits. Only meaningful for literals that passed the
// preprocessing index test.
inline uint64_t variable_of(Literal literal) {
  const uint32_t magnitude = literal < 0 ? 0u - static_cast<uint32_t>(literal) : static_cast<uint32_t>(literal);
  return static_cast<uint64_t>(magnitude - 1u);
}

// What preprocessing hands to the rest of the solver. `clauses` holds at
// least two literals per clause, no literal twice, no literal with its
// negation and no forced variable. `last_pass_input` is the input of the
// final, unchanged propagation pass (equal in content to `clauses`), kept
// until the call ends.
struct SimplifiedFormula {
  ClauseList clauses;
  support::Vec<uint8_t> forced_true;
  support::Vec<uint8_t> forced_false;
  ClauseList last_pass_input;
  bool unsatisfiable = false;
};

// `Count` is the width of the per-clause true-literal count: uint8_t for
// every formula whose clauses hold at most 255 literals, a wider type only
// when a longer clause would make an 8-bit count wrap.
template <typename Count>
struct SolverState {
  ClauseList clauses;
  support::Vec<uint8_t> forced_true;
  support::Vec<uint8_t> forced_false;
  ClauseList last_pass_input;
  OccurrenceTable pos_occurrences;
  OccurrenceTable neg_occurrences;
  support::Vec<uint8_t> assignment;
  support::Vec<Count> true_counts;
  support::Vec<uint64_t> unsat_clauses;
  satisfiability::Xoshiro256ppStream rng{};
  uint64_t literal_total = 0;
  double clause_ratio = 0.0;
  double mean_clause_length = 0.0;
  uint64_t variable_count = 0;
};

}  // namespace native_sat
