// Challenges generated in the host from a seed and a difficulty, with the
// challenge library's own generator, so that a generated formula is the one
// every other holder of the seed builds.
#pragma once

#include <cstdint>

#include "host/dimacs_reader.h"
#include "host/seed_text.h"

namespace host {

// The generated formula as host vectors. A difficulty the generator refuses,
// or one whose instance would not fit this machine's memory, is an
// InputError with the generator's or the runner's message.
CnfFormula generate_formula(const Seed& seed, uint64_t variable_count, uint32_t clause_ratio_milli);

// The clause count the generator makes for a difficulty.
uint64_t generated_clause_count(uint64_t variable_count, uint32_t clause_ratio_milli);

}  // namespace host
