#include "challenges/satisfiability/instance_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "challenges/satisfiability/random_sources.h"

namespace satisfiability {
namespace {

using ClauseLiterals = std::array<int32_t, 3>;

struct Seed {
  uint8_t bytes[32];
};

Seed zero_seed() { return Seed{}; }

Seed counting_seed() {
  Seed seed{};
  for (int k = 0; k < 32; ++k) seed.bytes[k] = static_cast<uint8_t>(k);
  return seed;
}

// Owns a generated challenge for the length of a test.
struct Generated {
  Generated(const Seed& seed, uint64_t variables, uint32_t ratio)
      : challenge(generate_instance(seed.bytes, Difficulty{variables, ratio})) {}
  ~Generated() { release_challenge(challenge); }
  ClauseLiterals clause(uint64_t i) const {
    const Clause& c = challenge.clauses.data[i];
    return {c.data[0], c.data[1], c.data[2]};
  }
  uint64_t size() const { return challenge.clauses.length; }
  Challenge challenge;
};

// The fast generator's seed for a challenge seed is the low byte of each of
// the first 32 words of its ChaCha12 stream.
TEST(InstanceGenerator, ZeroSeedExpandsToTheKnownFastGeneratorSeed) {
  const uint8_t expected[32] = {0x9b, 0x07, 0x81, 0x5f, 0x04, 0x49, 0x7e, 0x2e, 0x05, 0xd2, 0x2c,
                                0xac, 0x3a, 0xa0, 0x61, 0x41, 0x0b, 0x20, 0x86, 0x8c, 0xc6, 0x19,
                                0x15, 0x4c, 0x42, 0xa1, 0xc6, 0x1b, 0xe9, 0x90, 0x27, 0x17};
  const Seed seed = zero_seed();
  ChaCha12Stream stream(seed.bytes);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(draw_byte(stream), expected[k]) << k;
}

TEST(InstanceGenerator, KnownInstances) {
  struct Case {
    std::string name;
    Seed seed;
    uint64_t variables;
    uint32_t ratio;
    uint64_t clause_count;
    std::vector<ClauseLiterals> first;
    ClauseLiterals last;
  };
  const Case cases[] = {
      {"zero seed, 20 variables at 4267",
       zero_seed(),
       20,
       4267,
       85,
       {{3, 16, 18}, {-19, -19, -18}, {-5, -20, -4}, {-14, 18, 8}, {15, 2, -18}},
       {-1, 7, 6}},
      {"counting seed, 10 variables at 4267",
       counting_seed(),
       10,
       4267,
       42,
       {{-5, 1, 7}, {-1, 3, -7}, {7, -4, -3}, {-2, -7, 7}, {9, -9, 7}},
       {-6, 9, -7}},
      {"counting seed, 1000 variables at 4267",
       counting_seed(),
       1000,
       4267,
       4267,
       {{420, 43, -619}, {-77, -287, 660}, {-622, 391, -260}},
       {-709, -911, -574}},
      {"zero seed, 20 variables at 3000 (the solver-run example)",
       zero_seed(),
       20,
       3000,
       60,
       {{3, -16, -18}, {19, 19, -18}, {5, 20, -4}},
       {}},
  };
  for (const Case& c : cases) {
    const Generated g(c.seed, c.variables, c.ratio);
    ASSERT_EQ(g.size(), c.clause_count) << c.name;
    for (uint64_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(g.clause(i), c.first[i]) << c.name << " clause " << i;
    if (c.last != ClauseLiterals{}) EXPECT_EQ(g.clause(c.clause_count - 1), c.last) << c.name;
    EXPECT_EQ(g.challenge.variable_count, c.variables) << c.name;
    EXPECT_EQ(std::memcmp(g.challenge.seed, c.seed.bytes, 32), 0) << c.name;
  }
}

// Every clause is its own array of capacity 3; every literal names a
// variable in range.
TEST(InstanceGenerator, ClausesHaveThreeLiteralsInRange) {
  const Generated g(counting_seed(), 1000, 4267);
  for (uint64_t i = 0; i < g.size(); ++i) {
    const Clause& c = g.challenge.clauses.data[i];
    ASSERT_EQ(c.capacity, 3u);
    ASSERT_EQ(c.length, 3u);
    for (int j = 0; j < 3; ++j) {
      ASSERT_NE(c.data[j], 0);
      ASSERT_LE(c.data[j] < 0 ? -c.data[j] : c.data[j], 1000);
    }
  }
  EXPECT_EQ(g.challenge.clauses.capacity, g.size());
}

TEST(InstanceGenerator, ClauseCountInDoublePrecision) {
  struct Case {
    const char* name;
    uint64_t variables;
    uint32_t ratio;
    uint64_t expected;
  };
  const Case cases[] = {
      {"example from the counting rule", 20, 4267, 85},
      {"ratio zero", 1000, 0, 0},
      {"product below one thousand", 3, 333, 0},
      {"exactly one", 1, 1000, 1},
      {"large count keeps all 64 bits", (uint64_t{1} << 32) + 5, 2000, (uint64_t{1} << 33) + 10},
      {"saturates", UINT64_MAX, UINT32_MAX, UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(generated_clause_count(Difficulty{c.variables, c.ratio}), c.expected) << c.name;
}

// With no clauses the instance is empty and nothing is allocated for it.
TEST(InstanceGenerator, NoClausesWhenTheCountRoundsToZero) {
  for (const auto& [variables, ratio] : std::vector<std::pair<uint64_t, uint32_t>>{{50, 0}, {3, 333}}) {
    const Generated g(zero_seed(), variables, ratio);
    EXPECT_EQ(g.size(), 0u);
    EXPECT_EQ(g.challenge.clauses.capacity, 0u);
    EXPECT_EQ(g.challenge.variable_count, variables);
  }
}

// The generator's draws, replayed: 3m variable draws (rejections included)
// before any of the 3m sign draws. With one variable every variable draw
// takes exactly one step, so the signs are the top bits of steps 3m..6m-1.
TEST(InstanceGenerator, OneVariableDrawsVariablesBeforeSigns) {
  const Seed seed = counting_seed();
  const Generated g(seed, 1, 5000);
  ASSERT_EQ(g.size(), 5u);
  ChaCha12Stream stream(seed.bytes);
  uint8_t expanded[32];
  for (uint8_t& byte : expanded) byte = draw_byte(stream);
  Xoshiro256ppStream rng = Xoshiro256ppStream::from_seed(expanded);
  for (int k = 0; k < 15; ++k) rng.next64();
  for (uint64_t i = 0; i < g.size(); ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(g.clause(i)[j], (rng.next64() >> 63) ? 1 : -1) << i << "," << j;
}

// An instance built the plain way, in two passes over two m-by-3 tables:
// every variable (rejected attempts included), then every sign, then their
// products row by row.
std::vector<ClauseLiterals> two_pass_instance(const Seed& seed, uint64_t variables, uint32_t ratio) {
  ChaCha12Stream stream(seed.bytes);
  uint8_t expanded[32];
  for (uint8_t& byte : expanded) byte = draw_byte(stream);
  Xoshiro256ppStream rng = Xoshiro256ppStream::from_seed(expanded);
  const uint64_t m = generated_clause_count(Difficulty{variables, ratio});
  const auto bound = static_cast<uint32_t>(variables);
  std::vector<ClauseLiterals> variable_table(m), sign_table(m);
  for (ClauseLiterals& row : variable_table)
    for (int32_t& variable : row) variable = 1 + static_cast<int32_t>(uniform_below32(rng, bound));
  for (ClauseLiterals& row : sign_table)
    for (int32_t& sign : row) sign = draw_bool(rng) ? 1 : -1;
  for (uint64_t i = 0; i < m; ++i)
    for (int j = 0; j < 3; ++j) variable_table[i][j] *= sign_table[i][j];
  return variable_table;
}

// Where the signs begin depends on every rejected variable draw before
// them, so the counts are chosen for how often a draw is rejected: never,
// a few times per instance, or for the largest counts a quarter or a third
// of all attempts.
TEST(InstanceGenerator, MatchesTheTwoPassConstruction) {
  struct Case {
    const char* name;
    Seed seed;
    uint64_t variables;
    uint32_t ratio;
  };
  const Case cases[] = {
      {"one variable, every draw one step", counting_seed(), 1, 4267},
      {"small count, no rejection", zero_seed(), 1000, 4267},
      {"a few rejections per instance", counting_seed(), 100000, 4267},
      {"a quarter of all attempts rejected", zero_seed(), (uint64_t{1} << 30) + 1, 1},
      {"a third of all attempts rejected", counting_seed(), 1431655766, 1},
  };
  for (const Case& c : cases) {
    const std::vector<ClauseLiterals> expected = two_pass_instance(c.seed, c.variables, c.ratio);
    const Generated g(c.seed, c.variables, c.ratio);
    ASSERT_EQ(g.size(), expected.size()) << c.name;
    for (uint64_t i = 0; i < g.size(); ++i) ASSERT_EQ(g.clause(i), expected[i]) << c.name << ", clause " << i;
  }
}

// A count of 2^32 or more whose low 32 bits are an accepted count: the
// variables come from the low bits, the clause count and the record from
// the whole count. At ratio 1, 2^32 + 10 gives the same clause count as 10
// variables at ratio 429496700, so the two formulas are the same.
TEST(InstanceGenerator, HighBitsOfTheCountOnlyScaleTheClauseCount) {
  const uint64_t count = (uint64_t{1} << 32) + 10;
  const Generated wide(counting_seed(), count, 1);
  const Generated narrow(counting_seed(), 10, 429496700);
  ASSERT_EQ(wide.size(), 4294967u);
  ASSERT_EQ(narrow.size(), wide.size());
  EXPECT_EQ(wide.challenge.variable_count, count);
  for (uint64_t i = 0; i < wide.size(); ++i) ASSERT_EQ(wide.clause(i), narrow.clause(i)) << "clause " << i;
}

TEST(InstanceGenerator, AcceptedVariableCounts) {
  for (uint64_t count :
       {uint64_t{1}, uint64_t{20}, uint64_t{0x7ffffffe}, (uint64_t{1} << 32) + 10, (uint64_t{5} << 40) + 1})
    EXPECT_TRUE(accepted_variable_count(count)) << count;
  for (uint64_t count :
       {uint64_t{0}, uint64_t{0x7fffffff}, uint64_t{0x80000000}, uint64_t{0xffffffff}, uint64_t{1} << 32})
    EXPECT_FALSE(accepted_variable_count(count)) << count;
}

TEST(InstanceGenerator, RefusedDifficulties) {
  struct Case {
    const char* name;
    uint64_t variables;
    uint32_t ratio;
    const char* message;
  };
  const Case cases[] = {
      {"no variables", 0, 4267, "empty range"},
      {"2^31 - 1 wraps the bound", 0x7fffffff, 4267, "empty range"},
      {"2^32 - 1 is -1 in the low half", 0xffffffff, 4267, "empty range"},
      {"2^32 has a low half of 0", uint64_t{1} << 32, 4267, "empty range"},
      {"empty range is found before the clause count", 0, 0, "empty range"},
      {"clause count saturates", (uint64_t{1} << 63) + 5, 4000, "table too large"},
      {"three entries per clause pass the signed limit", (uint64_t{1} << 62) + 5, 1000, "table too large"},
      {"table bytes pass the signed limit", (uint64_t{1} << 61) + 5, 1000, "capacity overflow"},
      // 2^44 clause records take 384 TiB, more than any address space
      // this runs in, so the allocator must refuse them; no draw is made.
      {"clause list beyond the address space", (uint64_t{1} << 44) + 5, 1000, "memory allocation failed"},
  };
  const Seed seed = zero_seed();
  for (const Case& c : cases) {
    EXPECT_EQ(accepted_variable_count(c.variables), std::string(c.message) != "empty range") << c.name;
    try {
      Challenge challenge = generate_instance(seed.bytes, Difficulty{c.variables, c.ratio});
      release_challenge(challenge);
      ADD_FAILURE() << c.name << ": generated";
    } catch (const support::FatalError& error) {
      EXPECT_EQ(error.message(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace satisfiability
