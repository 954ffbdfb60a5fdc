// The instance generator: a random formula of three-literal clauses from a
// 32-byte seed and a difficulty, identical for every party that holds the
// same seed and difficulty.
#pragma once

#include <cstdint>

#include "challenges/satisfiability/records.h"

namespace satisfiability {

// Builds the challenge for `seed` and `difficulty`. The caller owns the
// result and releases it with release_challenge. Its clause list (capacity
// exactly the clause count) and its clause arrays (capacity 3 each) are all
// that generation allocates, so the record is the form a caller hands over
// as it is: nothing else is held while it is built. An unusable difficulty
// ("empty range", "table too large") or an allocation that cannot be made
// is a fatal error; no partial challenge is returned.
Challenge generate_instance(const uint8_t (&seed)[32], const Difficulty& difficulty);

// The clause count for a difficulty: variable_count x clause_ratio_milli /
// 1000 in double precision, truncated and saturated to 64 bits.
uint64_t generated_clause_count(const Difficulty& difficulty);

// Whether generate_instance accepts the count's variable range: the low 32
// bits, read as a signed 32-bit integer, from 1 to 2^31 - 2. Lets a caller
// refuse a difficulty before estimating its size; the generator itself
// makes the same test as its fatal "empty range".
bool accepted_variable_count(uint64_t variable_count);

}  // namespace satisfiability
