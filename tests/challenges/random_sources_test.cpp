/*
 * Pins the random generators and the sampling functions built on them to exact values, failures
 * and numbers of steps. Many tests copy a generator, which is a plain value, and replay on the
 * copy what the tested function should draw. They then compare results, and often the states too,
 * because a draw that used one step too many or too few would shift every later draw.
 */
#include "challenges/satisfiability/random_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace satisfiability {
namespace {

// Equal state words mean equal output from here on, so this also compares all future draws.
bool same_state(const Xoshiro256ppStream& a, const Xoshiro256ppStream& b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

// How many full steps `draw` took, found by stepping a copy of the starting
// generator until it matches the one that was drawn from.
template <typename Draw>
int steps_taken(const Xoshiro256ppStream& start, Draw draw) {
  Xoshiro256ppStream drawn = start;
  draw(drawn);
  Xoshiro256ppStream probe = start;
  // The comparison comes before the step, so a draw that consumed nothing gives 0. Counts up to
  // 999 are found; beyond that the result is -1, which matches no expected count.
  for (int steps = 0; steps < 1000; ++steps) {
    if (same_state(probe, drawn)) return steps;
    probe.next64();
  }
  return -1;
}

// An all-zero state is a fixed point of xoshiro and would produce zeros forever, so this seed
// needs a replacement.
TEST(Xoshiro256pp, ZeroSeedIsReplacedBySplitMixOfZero) {
  const uint8_t zero[32] = {};
  Xoshiro256ppStream rng = Xoshiro256ppStream::from_seed(zero);
  EXPECT_EQ(rng.s0, 0xe220a8397b1dcdafu);
  EXPECT_EQ(rng.s1, 0x6e789e6aa1b965f4u);
  EXPECT_EQ(rng.s2, 0x06c45d188009454fu);
  EXPECT_EQ(rng.s3, 0xf88bb8a8724c81ecu);
  const auto expanded = splitmix64_expand(0);
  EXPECT_EQ(expanded[0], rng.s0);
  EXPECT_EQ(expanded[3], rng.s3);
  EXPECT_EQ(rng.next64(), 0x53175d61490b23dfu);
}

TEST(Xoshiro256pp, SeedWordsAreLittleEndian) {
  uint8_t seed[32] = {};
  // Bytes 0 and 7 are the lowest and highest of s0, and byte 25 is the second lowest of s3, hence
  // 0x0200. The two zero words between them stay zero, since only a wholly zero seed is replaced.
  seed[0] = 0x01;
  seed[7] = 0x80;
  seed[8 * 3 + 1] = 0x02;
  const Xoshiro256ppStream rng = Xoshiro256ppStream::from_seed(seed);
  EXPECT_EQ(rng.s0, 0x8000000000000001u);
  EXPECT_EQ(rng.s1, 0u);
  EXPECT_EQ(rng.s2, 0u);
  EXPECT_EQ(rng.s3, 0x0200u);
}

TEST(Xoshiro256pp, ExpandU64SeedOfZero) {
  uint64_t state = 0;
  const uint8_t expected[32] = {0xec, 0xf2, 0x73, 0xf9, 0x81, 0xb5, 0xcd, 0x45, 0x87, 0xf0, 0x46,
                                0x73, 0x06, 0xad, 0x6c, 0xad, 0xd0, 0xd0, 0xa3, 0xe3, 0x33, 0x17,
                                0xe7, 0x67, 0xf2, 0x9b, 0xea, 0x72, 0xd7, 0x8a, 0x7d, 0xfe};
  for (int k = 0; k < 8; ++k) {
    // Each call advances state, and the eight words laid out low byte first form the 32-byte seed.
    // The first two, 0xf973f2ec and 0x45cdb581, become the low and high halves of s0.
    const uint32_t word = pcg32_step(state);
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(static_cast<uint8_t>(word >> (8 * b)), expected[4 * k + b]) << "byte " << 4 * k + b;
  }
  Xoshiro256ppStream rng = expand_u64_seed(0);
  EXPECT_EQ(rng.s0, 0x45cdb581f973f2ecu);
  EXPECT_TRUE(same_state(rng, Xoshiro256ppStream::from_seed(expected)));
  EXPECT_EQ(rng.next64(), 0x7283e4c96896188cu);
}

TEST(Xoshiro256pp, Next32IsTheUpperHalfOfAFullStep) {
  Xoshiro256ppStream a = expand_u64_seed(12345);
  Xoshiro256ppStream b = a;
  for (int i = 0; i < 4; ++i) {
    // One next32 uses up a whole 64-bit step and drops the low half, so the states agree after
    // every round.
    const uint64_t full = a.next64();
    EXPECT_EQ(b.next32(), static_cast<uint32_t>(full >> 32));
    EXPECT_TRUE(same_state(a, b));
  }
}

// Consumption of every sampling operation, in full steps of the generator.
TEST(SamplingConsumption, StepsPerOperation) {
  // Every case starts from this same state; steps_taken works on copies and leaves it unchanged.
  const Xoshiro256ppStream start = expand_u64_seed(7);
  struct Case {
    std::string name;
    int steps;
    int (*measure)(const Xoshiro256ppStream&);
  };
  const Case cases[] = {
      {"below32 of 1 still draws", 1,
       [](const Xoshiro256ppStream& s) {
         return steps_taken(s, [](Xoshiro256ppStream& r) { EXPECT_EQ(uniform_below32(r, 1), 0u); });
       }},
      {"draw_bool is one step", 1,
       [](const Xoshiro256ppStream& s) { return steps_taken(s, [](Xoshiro256ppStream& r) { draw_bool(r); }); }},
      {"unit_float is one step", 1,
       [](const Xoshiro256ppStream& s) { return steps_taken(s, [](Xoshiro256ppStream& r) { unit_float(r); }); }},
      {"bernoulli at 1 draws nothing", 0,
       [](const Xoshiro256ppStream& s) {
         // The scaled threshold of 1.0 is UINT64_MAX, and a draw of exactly that value would not
         // be below it. Returning true without a draw avoids this case.
         return steps_taken(s, [](Xoshiro256ppStream& r) { EXPECT_TRUE(bernoulli_draw(r, 1.0)); });
       }},
      {"bernoulli at 0 draws and is false", 1,
       [](const Xoshiro256ppStream& s) {
         // The threshold is 0 and no draw is below it, but the step is still spent.
         return steps_taken(s, [](Xoshiro256ppStream& r) { EXPECT_FALSE(bernoulli_draw(r, 0.0)); });
       }},
      {"bernoulli at one half is one step", 1,
       [](const Xoshiro256ppStream& s) {
         return steps_taken(s, [](Xoshiro256ppStream& r) { bernoulli_draw(r, 0.5); });
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.measure(start), c.steps) << c.name;
}

// With n = 2^31 + 1 the zone is 2^31: an attempt is accepted exactly when
// the low half of v * n is at most 2^31, and every attempt costs a step.
TEST(UniformBelow32, RejectionFollowsTheZone) {
  const uint32_t n = (uint32_t{1} << 31) + 1;
  Xoshiro256ppStream rng = expand_u64_seed(99);
  int rejected = 0;
  for (int draw = 0; draw < 200; ++draw) {
    // Replays the same stream through a plain rejection loop, to predict both the value and the
    // state afterwards.
    Xoshiro256ppStream reference = rng;
    int attempts = 0;
    uint32_t expected = 0;
    for (;;) {
      ++attempts;
      // The product needs 64 bits: its high half is the result and its low half decides
      // acceptance. For v = 1 the low half is 2^31 + 1, a rejection; for v = 2 the product is 2^32
      // + 2, accepted with result 1.
      const uint64_t p = uint64_t{reference.next32()} * n;
      if (static_cast<uint32_t>(p) <= (uint32_t{1} << 31)) {
        expected = static_cast<uint32_t>(p >> 32);
        break;
      }
    }
    rejected += attempts - 1;
    EXPECT_EQ(uniform_below32(rng, n), expected);
    EXPECT_TRUE(same_state(rng, reference));
  }
  // Makes sure the rejection path really ran; without rejections the comparisons above would prove
  // little.
  EXPECT_GT(rejected, 50);  // nearly half of all attempts are rejected
}

TEST(UniformBelow32, StaysBelowTheBound) {
  Xoshiro256ppStream rng = expand_u64_seed(3);
  for (uint32_t n : {2u, 3u, 7u, 1000u, 0x7fffffffu, 0xffffffffu})
    for (int i = 0; i < 100; ++i) EXPECT_LT(uniform_below32(rng, n), n);
}

TEST(UniformRange32, WrapsToSignedAndChecksAtSetUp) {
  const UniformRange32 range = UniformRange32::create(-3, 2);
  // The upper bound is excluded: 2 - (-3) = 5 values, -3 to 1.
  EXPECT_EQ(range.span, 5u);
  Xoshiro256ppStream rng = expand_u64_seed(5);
  bool seen[5] = {};
  for (int i = 0; i < 200; ++i) {
    const int32_t v = range.draw(rng);
    // These two must be ASSERTs, since v + 3 indexes seen and a value out of range would write
    // outside it.
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 2);
    seen[v + 3] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  const UniformRange32 wide =
      UniformRange32::create(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  // The difference of the two limits, 2^32 - 1, overflows int32_t and fits only as an unsigned
  // span.
  EXPECT_EQ(wide.span, 0xffffffffu);
}

TEST(SamplingFailures, FatalErrorsWithTheirMessages) {
  struct Case {
    std::string name;
    std::string message;
    void (*run)();
  };
  const Case cases[] = {
      {"equal bounds", "empty range", [] { UniformRange32::create(4, 4); }},
      {"reversed bounds", "empty range", [] { UniformRange32::create(5, -5); }},
      {"bound of zero", "empty range",
       [] {
         Xoshiro256ppStream r = expand_u64_seed(0);
         uniform_below32(r, 0);
       }},
      {"negative probability", "invalid probability",
       [] {
         Xoshiro256ppStream r = expand_u64_seed(0);
         bernoulli_draw(r, -0.25);
       }},
      {"probability above one", "invalid probability",
       [] {
         Xoshiro256ppStream r = expand_u64_seed(0);
         bernoulli_draw(r, 1.0000001);
       }},
      {"probability not a number", "invalid probability",
       [] {
         // NaN makes every ordered comparison false, so a check written as p < 0 or p > 1 would
         // let it through.
         Xoshiro256ppStream r = expand_u64_seed(0);
         bernoulli_draw(r, std::nan(""));
       }},
      {"modulo of zero choices", "modulo_pick from zero choices", [] { modulo_pick(17, 0); }},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      // Reached only if the call returned normally.
      ADD_FAILURE() << c.name << ": no fatal error";
    } catch (const support::FatalError& error) {
      EXPECT_EQ(error.message(), c.message) << c.name;
    }
  }
}

TEST(ScaledThreshold, SaturatesAtBothEnds) {
  struct Case {
    const char* name;
    double p;
    uint64_t expected;
  };
  // The threshold is p times 2^64, so one half gives 2^63 and 2^-64 gives 1. At 1.0 the product no
  // longer fits in 64 bits, and converting such a double, a negative one or NaN to an integer is
  // undefined in C++, hence the fixed results.
  const Case cases[] = {
      {"one half", 0.5, uint64_t{1} << 63},
      {"one", 1.0, UINT64_MAX},
      {"above one", 3.0, UINT64_MAX},
      {"zero", 0.0, 0},
      {"negative", -0.5, 0},
      {"not a number", std::nan(""), 0},
      {"smallest step", 0x1.0p-64, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(scaled_threshold(c.p), c.expected) << c.name;
}

TEST(BernoulliDraw, ComparesOneStepWithTheScaledProbability) {
  const double p = 0.3;
  Xoshiro256ppStream rng = expand_u64_seed(11);
  for (int i = 0; i < 100; ++i) {
    // The copy reveals the value that bernoulli_draw is about to take, while rng itself moves on
    // by that draw.
    Xoshiro256ppStream copy = rng;
    const uint64_t r = copy.next64();
    EXPECT_EQ(bernoulli_draw(rng, p), r < scaled_threshold(p));
  }
}

TEST(UnitFloat, UsesTheTop53Bits) {
  Xoshiro256ppStream rng = expand_u64_seed(1);
  Xoshiro256ppStream copy = rng;
  const uint64_t r = copy.next64();
  // A double holds 53 significant bits, so r >> 11 converts exactly, and scaling by 2^-53 gives a
  // result from 0 up to 1 - 2^-53, never 1.
  EXPECT_EQ(unit_float(rng), std::ldexp(static_cast<double>(r >> 11), -53));
}

TEST(ModuloPick, IsThePlainRemainder) {
  EXPECT_EQ(modulo_pick(UINT64_MAX, 10), UINT64_MAX % 10);
  EXPECT_EQ(modulo_pick(9, 1), 0u);
}

// ChaCha12 of a zero key from a reference computation written independently
// of this code (the keystream's first 16 bytes).
TEST(ChaCha12, ZeroKeyFirstBlock) {
  const uint8_t zero[32] = {};
  ChaCha12Stream stream(zero);
  const uint8_t expected[16] = {0x9b, 0xf4, 0x9a, 0x6a, 0x07, 0x55, 0xf9, 0x53,
                                0x81, 0x1f, 0xce, 0x12, 0x5f, 0x26, 0x83, 0xd5};
  for (int w = 0; w < 4; ++w) {
    const uint32_t word = stream.next32();
    // Words are split low byte first, so the first one must be 0x6a9af49b.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(static_cast<uint8_t>(word >> (8 * b)), expected[4 * w + b]);
  }
}

// draw_byte takes a whole word: 32 bytes are words 0-31 (blocks 0 and 1),
// and the stream goes on with word 32 afterwards, words never skipped.
TEST(ChaCha12, DrawByteConsumesWholeWords) {
  uint8_t seed[32];
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i * 7 + 1);
  ChaCha12Stream words(seed);
  ChaCha12Stream bytes(seed);
  uint32_t reference[96];
  for (uint32_t& w : reference) w = words.next32();
  // Only the low byte of each word is used; the other three are dropped, not kept for the next
  // call.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(draw_byte(bytes), static_cast<uint8_t>(reference[k]));
  for (int k = 32; k < 96; ++k) EXPECT_EQ(bytes.next32(), reference[k]);
  // The 96 words fill six blocks of 16, yet the counter stands at 8, as it does when blocks are
  // produced four at a time.
  EXPECT_EQ(bytes.block_counter(), 8u);
}

}  // namespace
}  // namespace satisfiability
