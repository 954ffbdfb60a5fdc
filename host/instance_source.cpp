#include "host/instance_source.h"

#include <unistd.h>

#include <cmath>
#include <string>

#include "challenges/satisfiability/records.h"
#include "support/fatal_error.h"

#include "challenges/satisfiability/instance_generator.h"

namespace host {
namespace {

// Bytes held per clause while generating and copying: the two m-by-3 tables
// of the generator, its clause array and record, and the host's copy.
constexpr double bytes_per_clause = 12 + 12 + 12 + 24 + 12 + 24;

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return INFINITY;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

}  // namespace

uint64_t generated_clause_count(uint64_t variable_count, uint32_t clause_ratio_milli) {
  return satisfiability::generated_clause_count({variable_count, clause_ratio_milli});
}

CnfFormula generate_formula(const Seed& seed, uint64_t variable_count, uint32_t clause_ratio_milli) {
  const uint64_t m = generated_clause_count(variable_count, clause_ratio_milli);
  const double needed = static_cast<double>(m) * bytes_per_clause;
  if (needed > physical_memory_bytes())
    throw InputError("a formula of " + std::to_string(m) + " clauses needs about " +
                     std::to_string(static_cast<uint64_t>(needed / (1 << 30))) +
                     " GiB, more than this machine has");
  satisfiability::Difficulty difficulty{variable_count, clause_ratio_milli};
  uint8_t seed_bytes[32];
  std::copy(seed.begin(), seed.end(), seed_bytes);
  satisfiability::Challenge challenge;
  try {
    challenge = satisfiability::generate_instance(seed_bytes, difficulty);
  } catch (const support::FatalError& failure) {
    throw InputError("the generator refuses " + std::to_string(variable_count) + " variables at ratio " +
                     std::to_string(clause_ratio_milli) + ": " + std::string(failure.message()));
  }
  CnfFormula formula;
  formula.variable_count = challenge.variable_count;
  formula.clauses.reserve(challenge.clauses.length);
  for (uint64_t i = 0; i < challenge.clauses.length; ++i) {
    const satisfiability::Clause& clause = challenge.clauses.data[i];
    formula.clauses.emplace_back(clause.data, clause.data + clause.length);
  }
  satisfiability::release_challenge(challenge);
  return formula;
}

}  // namespace host
