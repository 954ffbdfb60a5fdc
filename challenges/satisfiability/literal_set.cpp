#include "challenges/satisfiability/literal_set.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace satisfiability {
namespace {

using detail::ProcessKeys;

uint64_t load_be64(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

uint64_t load_le64(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

// Every thread that finds the keys absent fetches 64 bytes of its own into a
// candidate slot and tries to publish that slot with one compare-and-swap;
// a thread that loses discards its bytes and uses the published copy. Should
// more threads race at the very first use than there are slots (or should
// earlier fetches all have failed), a thread without a slot keeps its bytes
// in `fallback` and uses them for this one call unless a copy has been
// published meanwhile.
constexpr uint32_t candidate_slots = 32;
ProcessKeys candidates[candidate_slots];
std::atomic<uint32_t> next_candidate{0};

void fill_from_os(uint8_t* bytes, uint64_t length) {
  uint64_t filled = 0;
  while (filled < length) {
    const ssize_t got = getrandom(bytes + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      support::fatal_error("the operating system's random source failed");
    }
    filled += static_cast<uint64_t>(got);
  }
}

}  // namespace

namespace detail {

std::atomic<const ProcessKeys*> published_keys{nullptr};
std::atomic<uint64_t> hash_state_counter{0};

const ProcessKeys* fetch_process_hash_keys(ProcessKeys& fallback) {
  const uint32_t slot = next_candidate.fetch_add(1, std::memory_order_relaxed);
  uint8_t bytes[64];
  fill_from_os(bytes, sizeof bytes);
  ProcessKeys& mine = slot < candidate_slots ? candidates[slot] : fallback;
  for (int i = 0; i < 8; ++i) mine.words[i] = load_le64(bytes + 8 * i);
  const ProcessKeys* expected = nullptr;
  if (slot >= candidate_slots) {
    expected = published_keys.load(std::memory_order_acquire);
    return expected != nullptr ? expected : &fallback;
  }
  if (published_keys.compare_exchange_strong(expected, &mine, std::memory_order_acq_rel, std::memory_order_acquire))
    return &mine;
  return expected;
}

}  // namespace detail

HashKeys seeded_hasher(const uint8_t (&seed)[32]) {
  return {load_be64(seed), load_be64(seed + 8), load_be64(seed + 16), load_be64(seed + 24)};
}

}  // namespace satisfiability
