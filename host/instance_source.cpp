/*
 * Builds a challenge from a seed and a difficulty with the challenge library's generator and
 * reports a refusal as an InputError. generate_challenge checks the variable count first, then
 * derives the clause count to size the records for the memory check, and only then generates.
 */
#include "host/instance_source.h"

#include <string>

#include "challenges/satisfiability/instance_generator.h"
#include "challenges/satisfiability/records.h"
#include "host/input_memory_check.h"
#include "support/fatal_error.h"

namespace host {
namespace {

constexpr uint64_t literals_per_generated_clause = 3;

// Shared by the memory check and the generator's refusal, so both name a difficulty alike: 1000
// and 4200 give "1000 variables at ratio-milli 4200".
std::string difficulty_text(uint64_t variable_count, uint32_t clause_ratio_milli) {
  return std::to_string(variable_count) + " variables at ratio-milli " + std::to_string(clause_ratio_milli);
}

}  // namespace

uint64_t generated_clause_count(uint64_t variable_count, uint32_t clause_ratio_milli) {
  return satisfiability::generated_clause_count({variable_count, clause_ratio_milli});
}

void refuse_unless_generable(uint64_t variable_count) {
  if (variable_count < 1 || variable_count > largest_generated_variable_count ||
      !satisfiability::accepted_variable_count(variable_count))
    throw InputError("--variables: the generator takes 1 to " + std::to_string(largest_generated_variable_count) +
                     " variables, not " + std::to_string(variable_count));
  // With at most 2^31 variables and a ratio below 2^32 thousandths the
  // clause count stays below 2^53, far inside the generator's own limits,
  // so the memory check is what remains to refuse.
}

HostChallenge generate_challenge(const Seed& seed, uint64_t variable_count, uint32_t clause_ratio_milli) {
  refuse_unless_generable(variable_count);
  const uint64_t m = generated_clause_count(variable_count, clause_ratio_milli);
  // Checked before anything is generated. The record sizes follow from the clause count: 1000
  // clauses mean 3000 literals.
  refuse_unless_records_fit({variable_count, m, literals_per_generated_clause * m},
                            "generating " + difficulty_text(variable_count, clause_ratio_milli));
  uint8_t seed_bytes[32];
  std::copy(seed.begin(), seed.end(), seed_bytes);
  try {
    // The generated challenge is handed over together with the library's own release function, so
    // it is given back to the library that made it.
    return HostChallenge::adopt(satisfiability::generate_instance(seed_bytes, {variable_count, clause_ratio_milli}),
                                satisfiability::release_challenge);
  } catch (const support::FatalError& failure) {
    throw InputError("the generator cannot make " + difficulty_text(variable_count, clause_ratio_milli) + ": " +
                     std::string(failure.message()));
  }
}

}  // namespace host
