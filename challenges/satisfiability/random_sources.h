// The challenge's deterministic random sources: the ChaCha12 stream that
// turns a challenge seed into the seed of the fast generator, the
// xoshiro256++ fast generator that makes every other draw, the seeding rules
// between them, and the sampling operations.
//
// The number of raw words each operation consumes, and their order, is part
// of its contract: an instance or a solver run is reproducible only when
// every party consumes exactly the same words. No operation here allocates
// or takes entropy from the operating system. The draws of the fast
// generator are inline because the solver calls them in its innermost loop.
#pragma once

#include <array>
#include <cstdint>

#include "support/fatal_error.h"

namespace satisfiability {

inline constexpr uint64_t rotl64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline constexpr uint32_t rotr32(uint32_t x, uint32_t k) { return (x >> (k & 31)) | (x << ((32 - k) & 31)); }

// SplitMix64, four outputs in turn from the value x.
inline constexpr std::array<uint64_t, 4> splitmix64_expand(uint64_t x) {
  std::array<uint64_t, 4> words{};
  for (uint64_t& word : words) {
    x += 0x9e3779b97f4a7c15;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    word = z ^ (z >> 31);
  }
  return words;
}

// PCG-XSH-RR: advances the 64-bit state, then outputs from the new state.
inline constexpr uint32_t pcg32_step(uint64_t& state) {
  state = state * 0x5851f42d4c957f2d + 0xa17654e46fbe17f3;
  const uint32_t x = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
  const uint32_t rot = static_cast<uint32_t>(state >> 59);
  return rotr32(x, rot);
}

// The xoshiro256++ generator, a plain value. Copying it copies its future
// sequence. The four words are never all zero.
struct Xoshiro256ppStream {
  uint64_t s0, s1, s2, s3;

  // s0..s3 are seed bytes 0-7, 8-15, 16-23, 24-31 read little-endian; 32
  // zero bytes are replaced by splitmix64_expand(0).
  static Xoshiro256ppStream from_seed(const uint8_t (&seed)[32]);

  uint64_t next64() {
    const uint64_t result = rotl64(s0 + s3, 23) + s0;
    const uint64_t t = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = rotl64(s3, 45);
    return result;
  }

  // The upper half of one full step; the lower half is discarded.
  uint32_t next32() { return static_cast<uint32_t>(next64() >> 32); }
};

// The fast generator seeded from a 64-bit value: eight pcg32_step outputs,
// written little-endian, form the 32 seed bytes.
Xoshiro256ppStream expand_u64_seed(uint64_t x);

// The ChaCha block function with 12 rounds over key words from the seed
// (little-endian), a 64-bit block counter in words 12 and 13 and stream id 0
// in words 14 and 15. Words come out block after block, never skipped; four
// blocks are computed at a time into the buffer.
class ChaCha12Stream {
 public:
  explicit ChaCha12Stream(const uint8_t (&seed)[32]);

  uint32_t next32() {
    if (index_ == buffer_words) refill();
    return buffer_[index_++];
  }

  uint64_t block_counter() const { return counter_; }

 private:
  static constexpr uint32_t buffer_words = 64;
  void refill();

  uint32_t key_[8];
  uint64_t counter_ = 0;
  uint64_t stream_id_ = 0;
  uint32_t buffer_[buffer_words];
  uint32_t index_ = buffer_words;
};

// One stream word; its low 8 bits.
inline uint8_t draw_byte(ChaCha12Stream& stream) { return static_cast<uint8_t>(stream.next32()); }

namespace detail {
// Widening multiply with the zone test of uniform_below32. Every attempt
// with a low half at most 2^32 - n is inside the zone, because the rejected
// remainder is below n, so the division is only made for the few attempts
// beyond that.
inline uint32_t uniform_below32_nonzero(Xoshiro256ppStream& rng, uint32_t n) {
  for (;;) {
    const uint64_t p = uint64_t{rng.next32()} * n;
    const uint32_t low = static_cast<uint32_t>(p);
    if (low <= 0u - n) return static_cast<uint32_t>(p >> 32);
    const uint32_t reject = (0u - n) % n;
    const uint32_t zone = UINT32_MAX - reject;
    if (low <= zone) return static_cast<uint32_t>(p >> 32);
  }
}
}  // namespace detail

// A uniform value in [0, n) for 1 <= n; one full step per attempt, rejected
// attempts are followed by another. A bound of 0 is the fatal error "empty
// range".
inline uint32_t uniform_below32(Xoshiro256ppStream& rng, uint32_t n) {
  if (n == 0) support::fatal_error("empty range");
  return detail::uniform_below32_nonzero(rng, n);
}

// uniform_in_range32 over [low, high): the range is checked once, when it
// is set up, before any draw.
struct UniformRange32 {
  // The fatal error "empty range" unless low < high (signed).
  static UniformRange32 create(int32_t low, int32_t high) {
    if (!(low < high)) support::fatal_error("empty range");
    return {low, static_cast<uint32_t>(high) - static_cast<uint32_t>(low)};
  }

  int32_t draw(Xoshiro256ppStream& rng) const {
    return static_cast<int32_t>(static_cast<uint32_t>(low) + detail::uniform_below32_nonzero(rng, span));
  }

  int32_t low;
  uint32_t span;
};

// One step; true when its bit 63 is set.
inline bool draw_bool(Xoshiro256ppStream& rng) { return (rng.next64() >> 63) != 0; }

// One step r; (r >> 11) * 2^-53, exactly, in [0, 1).
inline double unit_float(Xoshiro256ppStream& rng) { return static_cast<double>(rng.next64() >> 11) * 0x1.0p-53; }

// True with probability p. For 0 <= p < 1 one step r gives r < p * 2^64;
// p = 1 is true without a draw; anything else (negative, above 1, not a
// number) is the fatal error "invalid probability".
inline bool bernoulli_draw(Xoshiro256ppStream& rng, double p) {
  if (!(p >= 0.0 && p <= 1.0)) support::fatal_error("invalid probability");
  if (p == 1.0) return true;
  const uint64_t threshold = static_cast<uint64_t>(p * 0x1.0p64);
  return rng.next64() < threshold;
}

// p * 2^64 truncated, saturating: at or below 0 and not-a-number give 0, at
// or above 2^64 give 2^64 - 1. A draw r passes when r < threshold.
inline uint64_t scaled_threshold(double p) {
  if (!(p > 0.0)) return 0;
  const double scaled = p * 0x1.0p64;
  if (scaled >= 0x1.0p64) return UINT64_MAX;
  return static_cast<uint64_t>(scaled);
}

// r mod n, with the small bias towards low indices that this implies.
// n = 0 is a caller error and stops the run.
inline uint64_t modulo_pick(uint64_t r, uint64_t n) {
  if (n == 0) support::fatal_error("modulo_pick from zero choices");
  return r % n;
}

}  // namespace satisfiability
