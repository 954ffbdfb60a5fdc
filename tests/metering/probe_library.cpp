// A small library built through the metering plugin, so that tests and
// benchmarks can drive metered code of fixed shape: a function of one
// straight-line block, an empty function, the imported allocator called
// directly, the module's growable array, and a flip loop shaped like the
// solver's inner loop.
#include <cstdint>

#include "abi/boundary_layout.h"
#include "support/growable_array.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default"), noinline))

// One block: the same cost and the same signature constant on every call.
PROBE_EXPORT uint64_t probe_fixed_work(uint64_t x) { return (x * 0x9e3779b97f4a7c15ULL) ^ (x >> 29) ^ 0x5555; }

// No block with a cost: commits only what its caller left pending.
PROBE_EXPORT void probe_nothing() {}

PROBE_EXPORT void* probe_allocate(uint64_t size, uint64_t alignment) { return host_allocate(size, alignment); }
PROBE_EXPORT void* probe_allocate_zeroed(uint64_t size, uint64_t alignment) {
  return host_allocate_zeroed(size, alignment);
}
PROBE_EXPORT void* probe_reallocate(void* block, uint64_t old_size, uint64_t alignment, uint64_t new_size) {
  return host_reallocate(block, old_size, alignment, new_size);
}
PROBE_EXPORT void probe_release(void* block, uint64_t size, uint64_t alignment) {
  host_release(block, size, alignment);
}

// An array that never receives an element never touches the heap.
PROBE_EXPORT uint64_t probe_empty_array() {
  support::Vec<uint32_t> empty = support::Vec<uint32_t>::with_capacity(0);
  return empty.capacity();
}

// The shape of a local search step: pick a clause at random, flip one of
// its variables, update the true counts of the clauses it occurs in. Byte
// and word loads, data-dependent branches, no calls.
struct FlipLoopState {
  const int32_t* literals;  // 3 per clause
  uint64_t clause_count;
  const uint32_t* occurrence_start;  // per variable, into occurrences
  const uint32_t* occurrences;       // clause indices
  uint8_t* assignment;
  uint32_t* true_counts;
};

PROBE_EXPORT uint64_t probe_flip_loop(FlipLoopState* state, uint64_t steps, uint64_t seed) {
  uint64_t random = seed | 1;
  uint64_t unsatisfied = 0;
  for (uint64_t step = 0; step < steps; ++step) {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    const uint64_t clause = random % state->clause_count;
    const int32_t literal = state->literals[clause * 3 + (random >> 40) % 3];
    const uint32_t variable = static_cast<uint32_t>(literal < 0 ? -literal : literal) - 1;
    const uint8_t now_true = state->assignment[variable] ^ 1;
    state->assignment[variable] = now_true;
    for (uint32_t at = state->occurrence_start[variable]; at < state->occurrence_start[variable + 1]; ++at) {
      uint32_t& count = state->true_counts[state->occurrences[at]];
      if (now_true) {
        ++count;
      } else if (count > 0 && --count == 0) {
        ++unsatisfied;
      }
    }
  }
  return unsatisfied;
}

// Unwinding: `probe_unwind(depth)` throws from `depth` frames below it and
// catches at the top; every frame on the way has a cleanup, so the
// unwinder calls the module's personality routine for each.
namespace {
struct CountOnExit {
  volatile int* exits;
  ~CountOnExit() { *exits = *exits + 1; }
};

__attribute__((noinline)) void descend_and_throw(int depth, volatile int* exits) {
  CountOnExit guard{exits};
  if (depth == 0) throw depth;
  descend_and_throw(depth - 1, exits);
}
}  // namespace

PROBE_EXPORT int probe_unwind(int depth) {
  volatile int exits = 0;
  try {
    descend_and_throw(depth, &exits);
  } catch (int) {
    return exits;
  }
  return -1;
}
