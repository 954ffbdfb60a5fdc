#include "challenges/satisfiability/instance_generator.h"

#include <cstring>
#include <limits>

#include "challenges/satisfiability/random_sources.h"
#include "support/fatal_error.h"
#include "support/growable_array.h"
#include "support/module_heap.h"

namespace satisfiability {
namespace {

constexpr uint64_t literals_per_clause = 3;
constexpr uint64_t largest_table = std::numeric_limits<int64_t>::max();

// The fast generator's seed: the first 32 words of the ChaCha12 stream keyed
// with the challenge seed, one byte from each.
Xoshiro256ppStream instance_rng(const uint8_t (&seed)[32]) {
  ChaCha12Stream stream(seed);
  uint8_t expanded[32];
  for (uint8_t& byte : expanded) byte = draw_byte(stream);
  return Xoshiro256ppStream::from_seed(expanded);
}

// Variable numbers are drawn from [1, v + 1) where v is the low half of the
// count read as a signed 32-bit value; the bound wraps in 32 bits, so counts
// whose low half is 0, 2^31 - 1 or beyond give an empty range.
UniformRange32 variable_range(uint64_t variable_count) {
  const uint32_t low_half = static_cast<uint32_t>(variable_count);
  const auto high = static_cast<int32_t>(low_half + 1u);
  return UniformRange32::create(1, high);
}

// One m-by-3 table of 32-bit integers from one allocation; the caller
// writes every entry. A table
// the allocator cannot give is a fatal error here rather than an abort, so
// that a host generating an oversized instance reports it.
support::Vec<int32_t> allocate_table(uint64_t entries) {
  if (entries == 0) return {};
  if (entries > largest_table / sizeof(int32_t))
    support::fatal_error("capacity overflow");
  const uint64_t bytes = entries * sizeof(int32_t);
  void* block = host_allocate(bytes, alignof(int32_t));
  if (block == nullptr) support::fatal_error("memory allocation failed");
  return support::Vec<int32_t>::adopt(
      {entries, static_cast<int32_t*>(block), entries});
}

// Releases a partly built clause list if generation stops half way.
struct ClauseListGuard {
  Challenge* challenge;
  ~ClauseListGuard() {
    if (challenge != nullptr) release_challenge(*challenge);
  }
};

}  // namespace

uint64_t generated_clause_count(const Difficulty& difficulty) {
  const double count = static_cast<double>(difficulty.variable_count) *
                       static_cast<double>(difficulty.clause_ratio_milli) /
                       1000.0;
  if (!(count > 0.0)) return 0;
  if (count >= 0x1.0p64) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(count);
}

bool accepted_variable_count(uint64_t variable_count) {
  const auto low_half = static_cast<int32_t>(static_cast<uint32_t>(variable_count));
  return low_half >= 1 && low_half <= INT32_MAX - 1;
}

Challenge generate_instance(const uint8_t (&seed)[32],
                            const Difficulty& difficulty) {
  Xoshiro256ppStream rng = instance_rng(seed);
  const UniformRange32 range = variable_range(difficulty.variable_count);
  const uint64_t m = generated_clause_count(difficulty);
  if ((m == 0 ? 1 : m) > largest_table / literals_per_clause)
    support::fatal_error("table too large");
  const uint64_t entries = m * literals_per_clause;

  support::Vec<int32_t> literals = allocate_table(entries);
  int32_t* const variables = literals.data();
  for (uint64_t k = 0; k < entries; ++k) variables[k] = range.draw(rng);
  {
    support::Vec<int32_t> sign_table = allocate_table(entries);
    int32_t* const signs = sign_table.data();
    for (uint64_t k = 0; k < entries; ++k) {
      signs[k] = draw_bool(rng) ? 1 : -1;
      variables[k] *= signs[k];
    }
  }

  Challenge challenge{};
  std::memcpy(challenge.seed, seed, sizeof challenge.seed);
  challenge.variable_count = difficulty.variable_count;
  challenge.clauses = support::Vec<Clause>::with_capacity(m).into_layout();
  ClauseListGuard guard{&challenge};
  Clause* const clauses = challenge.clauses.data;
  for (uint64_t i = 0; i < m; ++i) {
    auto* storage = static_cast<Literal*>(support::heap_allocate(
        literals_per_clause * sizeof(Literal), alignof(Literal)));
    std::memcpy(storage, variables + i * literals_per_clause,
                literals_per_clause * sizeof(Literal));
    clauses[i] = {literals_per_clause, storage, literals_per_clause};
    challenge.clauses.length = i + 1;
  }
  guard.challenge = nullptr;
  return challenge;
}

}  // namespace satisfiability
