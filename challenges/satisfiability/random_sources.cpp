/*
 * Seeds the two generators and computes the ChaCha12 blocks. A ChaCha12Stream turns its seed into
 * eight key words, and each refill then computes four blocks from them and moves the counter on.
 * Both ways of seeding the fast generator end in from_seed; expand_u64_seed first stretches its
 * 64-bit value to 32 bytes. Bytes and words are converted by shifts, so the results do not depend
 * on the machine's byte order.
 */
#include "challenges/satisfiability/random_sources.h"

namespace satisfiability {
namespace {

uint64_t load_le64(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

uint32_t load_le32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

constexpr uint32_t rotl32(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void quarter_round(uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] ^= x[a];
  x[d] = rotl32(x[d], 16);
  x[c] += x[d];
  x[b] ^= x[c];
  x[b] = rotl32(x[b], 12);
  x[a] += x[b];
  x[d] ^= x[a];
  x[d] = rotl32(x[d], 8);
  x[c] += x[d];
  x[b] ^= x[c];
  x[b] = rotl32(x[b], 7);
}

// One ChaCha block with 12 rounds (six double rounds) into `out`.
void chacha12_block(const uint32_t (&key)[8], uint64_t counter, uint64_t stream_id, uint32_t* out) {
  uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) input[4 + i] = key[i];
  input[12] = static_cast<uint32_t>(counter);
  input[13] = static_cast<uint32_t>(counter >> 32);
  input[14] = static_cast<uint32_t>(stream_id);
  input[15] = static_cast<uint32_t>(stream_id >> 32);
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = input[i];
  for (int round = 0; round < 6; ++round) {
    // The first four calls mix the columns of the 4x4 word state, the next four its diagonals. One
    // pass is a double round, so six passes make 12 rounds.
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  // Adding the input back keeps the rounds from being simply run in reverse to recover the key.
  for (int i = 0; i < 16; ++i) out[i] = x[i] + input[i];
}

}  // namespace

Xoshiro256ppStream Xoshiro256ppStream::from_seed(const uint8_t (&seed)[32]) {
  Xoshiro256ppStream rng{load_le64(seed), load_le64(seed + 8), load_le64(seed + 16), load_le64(seed + 24)};
  // The all-zero state steps to itself, so the generator would return 0 forever.
  if ((rng.s0 | rng.s1 | rng.s2 | rng.s3) == 0) {
    const std::array<uint64_t, 4> words = splitmix64_expand(0);
    rng = {words[0], words[1], words[2], words[3]};
  }
  return rng;
}

Xoshiro256ppStream expand_u64_seed(uint64_t x) {
  uint8_t seed[32];
  uint64_t state = x;
  for (int k = 0; k < 8; ++k) {
    const uint32_t word = pcg32_step(state);
    for (int b = 0; b < 4; ++b) seed[4 * k + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  return Xoshiro256ppStream::from_seed(seed);
}

ChaCha12Stream::ChaCha12Stream(const uint8_t (&seed)[32]) {
  for (int i = 0; i < 8; ++i) key_[i] = load_le32(seed + 4 * i);
}

void ChaCha12Stream::refill() {
  // Block 2, for example, fills words 32 to 47. After a refill the counter names the next block to
  // compute, ahead of the words handed out.
  for (uint32_t block = 0; block < 4; ++block) chacha12_block(key_, counter_ + block, stream_id_, buffer_ + 16 * block);
  counter_ += 4;
  index_ = 0;
}

}  // namespace satisfiability
