#include "challenges/satisfiability/instance_generator.h"

#include <cstring>
#include <limits>

#include "challenges/satisfiability/random_sources.h"
#include "support/fatal_error.h"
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

// The clause list of m entries in one allocation, its capacity exactly m.
// A list the allocator cannot give is a fatal error here rather than an
// abort, so that a host generating an oversized instance reports it.
sat_abi::GrowableArray<Clause> allocate_clause_list(uint64_t m) {
  if (m == 0) return {0, nullptr, 0};
  if (m > largest_table / sizeof(Clause)) support::fatal_error("capacity overflow");
  void* block = host_allocate(m * sizeof(Clause), alignof(Clause));
  if (block == nullptr) support::fatal_error("memory allocation failed");
  return {m, static_cast<Clause*>(block), 0};
}

// The generator as it stands after the variable draws, that is where the
// sign draws begin. The draws themselves are discarded: the clause loop
// makes them again beside the sign draws, so that every clause is written
// once, whole, and no table of variables or signs is ever held.
Xoshiro256ppStream skip_variable_draws(Xoshiro256ppStream rng, const UniformRange32& range, uint64_t draws) {
  for (uint64_t k = 0; k < draws; ++k) range.draw(rng);
  return rng;
}

// Each literal is a variable draw with the sign of its sign draw; the
// variable and sign streams are independent, so their steps overlap.
void fill_clause(Literal* literals, const UniformRange32& range, Xoshiro256ppStream& variable_rng,
                 Xoshiro256ppStream& sign_rng) {
  Literal variables[literals_per_clause];
  for (Literal& variable : variables) variable = range.draw(variable_rng);
  for (uint64_t j = 0; j < literals_per_clause; ++j) literals[j] = draw_bool(sign_rng) ? variables[j] : -variables[j];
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
  const double count =
      static_cast<double>(difficulty.variable_count) * static_cast<double>(difficulty.clause_ratio_milli) / 1000.0;
  if (!(count > 0.0)) return 0;
  if (count >= 0x1.0p64) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(count);
}

bool accepted_variable_count(uint64_t variable_count) {
  const auto low_half = static_cast<int32_t>(static_cast<uint32_t>(variable_count));
  return low_half >= 1 && low_half <= INT32_MAX - 1;
}

// An instance is fixed by its draws and their order: all 3m variables
// (rejected attempts included), then all 3m signs, each literal the product
// of its variable and its sign. A first pass over the variable draws finds
// where the signs begin; the clause loop then runs one stream
// from the start and one from there, and writes each literal straight into
// its clause. The allocations are the clause list and the clauses: the
// record that is handed over, and nothing besides.
Challenge generate_instance(const uint8_t (&seed)[32], const Difficulty& difficulty) {
  Xoshiro256ppStream variable_rng = instance_rng(seed);
  const UniformRange32 range = variable_range(difficulty.variable_count);
  const uint64_t m = generated_clause_count(difficulty);
  if ((m == 0 ? 1 : m) > largest_table / literals_per_clause) support::fatal_error("table too large");

  Challenge challenge{};
  std::memcpy(challenge.seed, seed, sizeof challenge.seed);
  challenge.variable_count = difficulty.variable_count;
  challenge.clauses = allocate_clause_list(m);
  ClauseListGuard guard{&challenge};
  Xoshiro256ppStream sign_rng = skip_variable_draws(variable_rng, range, m * literals_per_clause);
  Clause* const clauses = challenge.clauses.data;
  for (uint64_t i = 0; i < m; ++i) {
    auto* literals =
        static_cast<Literal*>(support::heap_allocate(literals_per_clause * sizeof(Literal), alignof(Literal)));
    fill_clause(literals, range, variable_rng, sign_rng);
    clauses[i] = {literals_per_clause, literals, literals_per_clause};
    challenge.clauses.length = i + 1;
  }
  guard.challenge = nullptr;
  return challenge;
}

}  // namespace satisfiability
