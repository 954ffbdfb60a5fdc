/*
 * Checks the literal set and its hash against plain models written here. The hash is compared with
 * a byte-wise SipHash, which is itself first checked against published values, and the set with a
 * vector of the values added so far. The set tests use fresh process keys where walk order must
 * not matter, and seeded keys where it must repeat.
 */
#include "challenges/satisfiability/literal_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace satisfiability {
namespace {

TEST(SeededHasher, ReadsFourBigEndianWords) {
  uint8_t seed[32];
  // Byte i holds i, so a word read from the wrong offset or in the wrong byte order gives a
  // different constant.
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i);
  const HashKeys keys = seeded_hasher(seed);
  EXPECT_EQ(keys.k0, 0x0001020304050607u);
  EXPECT_EQ(keys.k1, 0x08090a0b0c0d0e0fu);
  EXPECT_EQ(keys.k2, 0x1011121314151617u);
  EXPECT_EQ(keys.k3, 0x18191a1b1c1d1e1fu);
}

// A byte-oriented SipHash-c-d written from the published description, with
// the four initial state words keyed separately.
uint64_t reference_siphash(int c, int d, const HashKeys& k, const uint8_t* in, uint64_t length) {
  // Standard SipHash uses its two key words twice, in v[0], v[1] and again in v[2], v[3]. Passing
  // k2 = k0 and k3 = k1 therefore gives the standard function.
  uint64_t v[4] = {k.k0 ^ 0x736f6d6570736575, k.k1 ^ 0x646f72616e646f6d, k.k2 ^ 0x6c7967656e657261,
                   k.k3 ^ 0x7465646279746573};
  const auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  const auto round = [&] {
    v[0] += v[1];
    v[1] = rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = rotl(v[0], 32);
    v[2] += v[3];
    v[3] = rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = rotl(v[2], 32);
  };
  const auto compress = [&](uint64_t m) {
    v[3] ^= m;
    for (int i = 0; i < c; ++i) round();
    v[0] ^= m;
  };
  uint64_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t m = 0;
    for (int b = 7; b >= 0; --b) m = (m << 8) | in[i + b];
    compress(m);
  }
  // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes below
  // it. The 4-byte message 0, 1, 2, 3 gives 0x0400000003020100.
  uint64_t last = length << 56;
  for (uint64_t b = 0; i + b < length; ++b) last |= uint64_t{in[i + b]} << (8 * b);
  compress(last);
  v[2] ^= 0xff;
  for (int r = 0; r < d; ++r) round();
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

// The reference agrees with the published SipHash vectors (key bytes 0..15,
// message bytes 0..n-1; the empty message under the zero key for 1-3), and
// the set's hash is its 1-3 form over the value's little-endian bytes.
TEST(KeyedHash, IsSipHash13WithFourKeys) {
  // Key bytes 0..15 read as two little-endian words, then repeated to match the standard keying.
  const HashKeys published{0x0706050403020100, 0x0f0e0d0c0b0a0908, 0x0706050403020100, 0x0f0e0d0c0b0a0908};
  const uint8_t message[4] = {0, 1, 2, 3};
  EXPECT_EQ(reference_siphash(2, 4, published, message, 0), 0x726fdb47dd0e0e31u);
  EXPECT_EQ(reference_siphash(2, 4, published, message, 4), 0xcf2794e0277187b7u);
  EXPECT_EQ(reference_siphash(1, 3, HashKeys{}, message, 0), 0xd1fba762150c532cu);

  const HashKeys keys[] = {published, {1, 2, 3, 4}, {~0ull, 0, 5, 0x8000000000000000}};
  for (const HashKeys& k : keys)
    for (int32_t value : {0, 1, -1, 0x03020100, INT32_MIN, INT32_MAX}) {
      uint8_t bytes[4];
      // The cast to unsigned keeps the shift free of sign bits; -1 becomes four 0xff bytes.
      for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
      EXPECT_EQ(keyed_hash(k, value), reference_siphash(1, 3, k, bytes, 4)) << value;
    }
  // Only the fourth key word differs here, so a hash that ignored k3 would fail.
  EXPECT_NE(keyed_hash({1, 2, 3, 4}, 5), keyed_hash({1, 2, 3, 5}, 5));
}

TEST(LiteralSet, InsertContainsAndSize) {
  struct Case {
    std::string name;
    std::vector<int32_t> inserts;
    uint64_t expected_size;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"three distinct literals", {3, -16, 18}, 3},
      {"repeated literal", {-19, -19, -18}, 2},
      {"literal and its negation are distinct", {2, 14, -14}, 3},
      {"zero and the extremes", {0, INT32_MIN, INT32_MAX, 0, INT32_MIN}, 3},
      {"grows past the inline table", {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> inserts = c.inserts;
    uint64_t expected_size = c.expected_size;
    // This case builds its values here: -600 to 600 in steps of 3 gives 401 values, and the second
    // pass in steps of 6 repeats 201 of them, so the size stays 401.
    if (c.name == "grows past the inline table") {
      for (int32_t v = -600; v <= 600; v += 3) inserts.push_back(v);
      for (int32_t v = -600; v <= 600; v += 6) inserts.push_back(v);
      expected_size = 401;
    }
    // The expected size must not limit the set: 401 values have to fit after a hint of 1 as well
    // as after 1000.
    for (uint64_t expected : {uint64_t{1}, uint64_t{3}, uint64_t{1000}}) {
      LiteralSet set(fresh_process_hash_keys(), expected);
      std::vector<int32_t> added;
      for (int32_t v : inserts) {
        const bool is_new = std::find(added.begin(), added.end(), v) == added.end();
        EXPECT_EQ(set.insert(v), is_new) << c.name << " value " << v;
        if (is_new) added.push_back(v);
      }
      EXPECT_EQ(set.size(), expected_size) << c.name;
      for (int32_t v : added) EXPECT_TRUE(set.contains(v)) << c.name;
      for (int32_t v : {1, -1, 7, 601, -601})
        if (std::find(added.begin(), added.end(), v) == added.end())
          EXPECT_FALSE(set.contains(v)) << c.name << " value " << v;
      std::vector<int32_t> walked;
      // A predicate that is always false makes the walk visit the whole set. Sorting removes the
      // key-dependent order but keeps duplicates, so an element visited twice still shows.
      EXPECT_FALSE(set.any_of([&](int32_t v) {
        walked.push_back(v);
        return false;
      }));
      std::sort(walked.begin(), walked.end());
      std::sort(added.begin(), added.end());
      EXPECT_EQ(walked, added) << c.name;
    }
  }
}

TEST(LiteralSet, AnyOfStopsAtTheFirstMatch) {
  LiteralSet set(fresh_process_hash_keys(), 3);
  for (int32_t v : {5, -9, 12}) set.insert(v);
  int calls = 0;
  EXPECT_TRUE(set.any_of([&](int32_t v) {
    ++calls;
    // All three elements match, because fresh keys leave open which one comes first; whichever it
    // is must end the walk.
    return v == -9 || v == 12 || v == 5;
  }));
  EXPECT_EQ(calls, 1);
}

// Two sets under the same seeded keys, filled alike, walk alike, whatever
// table size their expected sizes give them.
TEST(LiteralSet, SeededSetsIterateAlike) {
  uint8_t seed[32] = {};
  seed[0] = 42;
  const auto order = [&](uint64_t expected) {
    LiteralSet set(seeded_hasher(seed), expected);
    for (int32_t v : {4, -4, 17, 3, -200, 9}) set.insert(v);
    std::vector<int32_t> walked;
    set.any_of([&](int32_t v) {
      walked.push_back(v);
      return false;
    });
    return walked;
  };
  // Each call builds a new set, and orders are compared only between sets with the same expected
  // size.
  EXPECT_EQ(order(6), order(6));
  EXPECT_EQ(order(40), order(40));
}

TEST(LiteralSet, AnExpectedSizeBeyondAnyTableIsACapacityError) {
  try {
    LiteralSet set(HashKeys{}, UINT64_MAX);
    ADD_FAILURE() << "built a set of " << set.size();
  } catch (const support::FatalError& error) {
    EXPECT_EQ(error.message(), "capacity overflow");
  }
}

TEST(ProcessHashKeys, EveryStateGetsKeysOfItsOwn) {
  const HashKeys a = fresh_process_hash_keys();
  const HashKeys b = fresh_process_hash_keys();
  // One differing word is enough; the states may share the others.
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1 && a.k2 == b.k2 && a.k3 == b.k3);
}

}  // namespace
}  // namespace satisfiability
