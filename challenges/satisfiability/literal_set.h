// A hash set of 32-bit integers under a keyed hash, and the two ways its
// keys are made: fixed by a 32-byte seed (`seeded_hasher`), or fresh per set
// from randomness the operating system gives once per process
// (`fresh_process_hash_keys`).
//
// The keyed hash is SipHash-1-3 of the value's four little-endian bytes,
// with the four keys used directly as the four initial state words: state
// word i is key i XOR the i-th SipHash initialisation constant. (The usual
// two-key form is the special case k2 = k0, k3 = k1.)
//
// A set keyed per process iterates in an order that differs between
// processes and between sets; nothing that another party recomputes may
// depend on it.
//
// Small sets live entirely inside the object (no allocation), so building a
// set per clause of a formula of short clauses costs no heap traffic; larger
// sets keep their table on the module heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "support/growable_array.h"

namespace satisfiability {

struct HashKeys {
  uint64_t k0, k1, k2, k3;
};

// Key i is seed bytes 8i..8i+7 read as a big-endian integer.
HashKeys seeded_hasher(const uint8_t (&seed)[32]);

namespace detail {

// The process's hashing keys: eight words from 64 bytes of operating-system
// randomness. Words 0-3 are the base keys, words 4-7 the strides by which
// the per-state counter moves each of them.
struct ProcessKeys {
  uint64_t words[8];
};

// The published keys (null until the first fetch) and the count of hash
// states keyed so far in the process.
extern std::atomic<const ProcessKeys*> published_keys;
extern std::atomic<uint64_t> hash_state_counter;

// Fetches the keys and publishes them, or takes those another thread
// published first; `fallback` holds them for this one call when no
// candidate slot is left (see literal_set.cpp).
const ProcessKeys* fetch_process_hash_keys(ProcessKeys& fallback);

}  // namespace detail

// Keys of their own for one new hash state. The first call in the process
// fetches 64 bytes from the operating system's random source (failure is a
// fatal error) and publishes them once; each call then mixes a per-process
// counter into them: key i is base word i plus the state's counter value
// times stride i (made odd), so no two hash states of one process share
// keys. Inlined, because a set is keyed per clause and each return of an
// out-of-line module function commits the metering figures.
[[gnu::always_inline]] inline HashKeys fresh_process_hash_keys() {
  detail::ProcessKeys fallback;
  const detail::ProcessKeys* published = detail::published_keys.load(std::memory_order_acquire);
  const detail::ProcessKeys& keys = published != nullptr ? *published : *detail::fetch_process_hash_keys(fallback);
  const uint64_t n = detail::hash_state_counter.fetch_add(1, std::memory_order_relaxed);
  return {keys.words[0] + n * (keys.words[4] | 1), keys.words[1] + n * (keys.words[5] | 1),
          keys.words[2] + n * (keys.words[6] | 1), keys.words[3] + n * (keys.words[7] | 1)};
}

namespace detail {

struct SipState {
  uint64_t v0, v1, v2, v3;
};

inline constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline void sip_round(SipState& s) {
  s.v0 += s.v1;
  s.v1 = rotl(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = rotl(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = rotl(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = rotl(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = rotl(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = rotl(s.v2, 32);
}

inline SipState sip_initial_state(const HashKeys& keys) {
  return {keys.k0 ^ 0x736f6d6570736575, keys.k1 ^ 0x646f72616e646f6d, keys.k2 ^ 0x6c7967656e657261,
          keys.k3 ^ 0x7465646279746573};
}

// SipHash-1-3 of a four-byte message: one block holding the bytes and the
// length, one compression round, three finalisation rounds.
inline uint64_t sip13_hash_u32(SipState s, uint32_t value) {
  const uint64_t block = (uint64_t{4} << 56) | value;
  s.v3 ^= block;
  sip_round(s);
  s.v0 ^= block;
  s.v2 ^= 0xff;
  sip_round(s);
  sip_round(s);
  sip_round(s);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace detail

// The keyed hash of one 32-bit integer (exposed for tests and for callers
// that need the hash itself).
inline uint64_t keyed_hash(const HashKeys& keys, int32_t value) {
  return detail::sip13_hash_u32(detail::sip_initial_state(keys), static_cast<uint32_t>(value));
}

// Open addressing with linear probing over a power-of-two table kept at most
// half full. A slot holding 0 is empty; the value 0 itself is tracked by a
// flag and comes first in iteration order. Iteration walks the table's slots
// in order; while the table is the inline one a bit mask of its occupied
// slots lets the walk skip the empty ones without testing each.
class LiteralSet {
 public:
  LiteralSet(const HashKeys& keys, uint64_t expected_size) : hash_state_(detail::sip_initial_state(keys)) {
    std::memset(inline_table_, 0, sizeof inline_table_);
    table_ = inline_table_;
    if (expected_size <= min_slots / 2) {
      mask_ = min_slots - 1;
    } else if (expected_size <= inline_slots / 2) {
      mask_ = inline_slots - 1;
    } else {
      use_heap_table(expected_size);
    }
  }

  LiteralSet(const LiteralSet&) = delete;
  LiteralSet& operator=(const LiteralSet&) = delete;

  // The set is checked once per literal of every clause, so its lookups are
  // always inlined: each return of an out-of-line module function commits
  // the metering figures.

  // True when the value was not yet in the set and has been added.
  [[gnu::always_inline]] bool insert(int32_t value) {
    if (value == 0) {
      if (has_zero_) return false;
      has_zero_ = true;
      ++size_;
      return true;
    }
    uint64_t slot = find_slot(value);
    if (table_[slot] == value) return false;
    if ((stored_ + 1) * 2 > mask_ + 1) {
      grow();
      slot = find_slot(value);
    }
    table_[slot] = value;
    occupied_ |= uint32_t{1} << (slot & 31);
    ++stored_;
    ++size_;
    return true;
  }

  [[gnu::always_inline]] bool contains(int32_t value) const {
    if (value == 0) return has_zero_;
    return table_[find_slot(value)] == value;
  }

  // Calls `predicate` on the values in the set's iteration order and stops
  // at the first one for which it returns true; returns whether one did.
  template <typename F>
  bool any_of(F predicate) const {
    if (has_zero_ && predicate(int32_t{0})) return true;
    if (table_ == inline_table_) {
      for (uint32_t bits = occupied_; bits != 0; bits &= bits - 1)
        if (predicate(inline_table_[__builtin_ctz(bits)])) return true;
      return false;
    }
    for (uint64_t i = 0; i <= mask_; ++i) {
      const int32_t value = table_[i];
      if (value != 0 && predicate(value)) return true;
    }
    return false;
  }

  uint64_t size() const { return size_; }

 private:
  static constexpr uint64_t inline_slots = 16;
  static constexpr uint64_t min_slots = 8;

  // A table on the module heap: the smallest power of two at least twice
  // the expected size. A size beyond any addressable table gives a table
  // that the growable array refuses with its capacity error.
  void use_heap_table(uint64_t expected_size) {
    uint64_t slots = inline_slots * 2;
    if (expected_size > (uint64_t{1} << 61)) {
      slots = uint64_t{1} << 63;
    } else {
      while (slots < expected_size * 2) slots *= 2;
    }
    heap_table_ = support::Vec<int32_t>::zeroed(slots);
    mask_ = slots - 1;
    table_ = heap_table_.data();
  }

  // The first probe comes before the loop: in a table at most half full
  // most lookups end there, on a straight path that the metering charges
  // with the code around it, while each trip of a probe loop is charged
  // where it runs. (1,000 variables, ratio 4.0: a third fewer metered blocks
  // in duplicate and tautology removal.)
  [[gnu::always_inline]] uint64_t find_slot(int32_t value) const {
    const uint64_t slot = detail::sip13_hash_u32(hash_state_, static_cast<uint32_t>(value)) & mask_;
    const int32_t first = table_[slot];
    if (first == 0 || first == value) [[likely]]
      return slot;
    return probe_past(slot, value);
  }

  [[gnu::always_inline]] uint64_t probe_past(uint64_t slot, int32_t value) const {
    do slot = (slot + 1) & mask_;
    while (table_[slot] != 0 && table_[slot] != value);
    return slot;
  }

  // Doubles the table and places every value anew; the inline table grows
  // in place while it is large enough, otherwise the table moves to the
  // module heap.
  void grow() {
    const uint64_t old_slots = mask_ + 1;
    if (table_ == inline_table_ && old_slots * 2 <= inline_slots) {
      int32_t old_values[inline_slots];
      std::memcpy(old_values, inline_table_, sizeof(int32_t) * old_slots);
      std::memset(inline_table_, 0, sizeof inline_table_);
      mask_ = old_slots * 2 - 1;
      occupied_ = 0;
      for (uint64_t i = 0; i < old_slots; ++i) {
        if (old_values[i] == 0) continue;
        const uint64_t slot = find_slot(old_values[i]);
        inline_table_[slot] = old_values[i];
        occupied_ |= uint32_t{1} << slot;
      }
      return;
    }
    support::Vec<int32_t> bigger = support::Vec<int32_t>::zeroed(old_slots * 2);
    const int32_t* old_table = table_;
    mask_ = old_slots * 2 - 1;
    table_ = bigger.data();
    for (uint64_t i = 0; i < old_slots; ++i) {
      const int32_t value = old_table[i];
      if (value != 0) table_[find_slot(value)] = value;
    }
    heap_table_ = static_cast<support::Vec<int32_t>&&>(bigger);
  }

  detail::SipState hash_state_;
  int32_t* table_;
  uint64_t mask_;
  uint64_t stored_ = 0;    // nonzero values in the table
  uint32_t occupied_ = 0;  // which slots of the inline table hold a value
  uint64_t size_ = 0;
  bool has_zero_ = false;
  support::Vec<int32_t> heap_table_;
  int32_t inline_table_[inline_slots];
};

}  // namespace satisfiability
