/*
 * Backs the host_ functions with malloc and records each block's requested size and alignment
 * under its address. Allocation checks the request, then enters the block; release must find that
 * entry and match it before the memory is freed. The running totals change together with the
 * ledger. Nothing here locks, so calls must not overlap between threads.
 */
#include "tests/fuzz/checked_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "abi/boundary_layout.h"

namespace checked_heap {
namespace {

struct Block {
  uint64_t size;
  uint64_t alignment;
};

// Blocks larger than this are refused, as a real allocator refuses a
// request it cannot meet; the module must then end in the failure handler.
constexpr uint64_t largest_block = uint64_t{1} << 30;

// The map is never destroyed, so a block released during static destruction still finds its entry.
std::unordered_map<void*, Block>& ledger() {
  static auto* blocks = new std::unordered_map<void*, Block>;
  return *blocks;
}

Totals current;

void check_request(uint64_t size, uint64_t alignment) {
  if (size == 0) fail("zero-sized block requested");
  // Zero needs its own test because 0 & (0 - 1) is 0; for 24, 24 & 23 is 16, so it is turned away.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) fail("alignment not a power of two");
}

void* place(uint64_t size, uint64_t alignment) {
  if (size > largest_block) return nullptr;
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128, while the ledger
  // keeps the requested 100.
  const uint64_t rounded = (size + alignment - 1) / alignment * alignment;
  void* block = alignment <= alignof(std::max_align_t) ? std::malloc(size) : std::aligned_alloc(alignment, rounded);
  if (block == nullptr) return nullptr;
  ledger().emplace(block, Block{size, alignment});
  current.live_blocks += 1;
  current.live_bytes += size;
  return block;
}

// Drops only the ledger entry; the caller still has to free the memory.
void forget(void* address, uint64_t size, uint64_t alignment) {
  const auto entry = ledger().find(address);
  if (entry == ledger().end()) fail("release of a block that is not live");
  if (entry->second.size != size) fail("block released with a size other than its own");
  if (entry->second.alignment != alignment) fail("block released with an alignment other than its own");
  ledger().erase(entry);
  current.live_blocks -= 1;
  current.live_bytes -= size;
}

}  // namespace

Totals totals() { return current; }

void fail(const char* what) {
  std::fprintf(stderr, "checked heap: %s\n", what);
  std::abort();
}

}  // namespace checked_heap

extern "C" {

void* host_allocate(uint64_t size, uint64_t alignment) {
  checked_heap::check_request(size, alignment);
  return checked_heap::place(size, alignment);
}

void* host_allocate_zeroed(uint64_t size, uint64_t alignment) {
  void* block = host_allocate(size, alignment);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

// Never resizes in place. The new block is placed first, so on a null return the old one stays
// live and in the ledger; growing 16 bytes to 40 copies 16.
void* host_reallocate(void* address, uint64_t old_size, uint64_t alignment, uint64_t new_size) {
  checked_heap::check_request(old_size, alignment);
  checked_heap::check_request(new_size, alignment);
  void* moved = checked_heap::place(new_size, alignment);
  if (moved == nullptr) return nullptr;
  checked_heap::forget(address, old_size, alignment);
  std::memcpy(moved, address, old_size < new_size ? old_size : new_size);
  std::free(address);
  return moved;
}

void host_release(void* address, uint64_t size, uint64_t alignment) {
  checked_heap::forget(address, size, alignment);
  std::free(address);
}

void host_allocation_failed(uint64_t size, uint64_t alignment) {
  std::fprintf(stderr, "allocation of %llu bytes (alignment %llu) failed\n", static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(alignment));
  checked_heap::fail("allocation failure handler reached");
}

}  // extern "C"
