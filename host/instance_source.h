// Challenges generated in the host from a seed and a difficulty, with the
// challenge library's own generator, so that a generated formula is the one
// every other holder of the seed builds.
#pragma once

#include <cstdint>

#include "host/challenge_records.h"
#include "host/commands.h"
#include "host/input_error.h"
#include "host/seed_text.h"

namespace host {

// InputError, in the runner's words, for a variable count the generator would
// refuse, so that its own fatal error report never shows.
void refuse_unless_generable(uint64_t variable_count);

// The generated challenge, its records exactly the generator's (nothing is
// copied). A difficulty the generator refuses, or whose records would not
// fit this machine's memory, is an InputError.
HostChallenge generate_challenge(const Seed& seed, uint64_t variable_count, uint32_t clause_ratio_milli);

// The clause count the generator makes for a difficulty.
uint64_t generated_clause_count(uint64_t variable_count, uint32_t clause_ratio_milli);

}  // namespace host
