// The process allocator that the host exports to the modules it loads, on
// the C library's aligned allocation. Exported from the executable so that a
// dlopen'ed module resolves its imports here.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/boundary_layout.h"
#include "host/small_blocks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HOST_ALLOCATOR_KNOWS_BLOCK_SIZES 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {
// aligned_alloc wants a size that is a multiple of the alignment; the
// smallest alignment malloc already guarantees needs no rounding.
constexpr uint64_t malloc_alignment = alignof(std::max_align_t);

// A large block is usually written once, front to back, into fresh memory
// (a generated clause list of 102 MB at a million variables), and then its
// 4 KiB page faults cost more than the writes: on this project's machine
// about 87 ms for 25,000 pages, 16 ms in pages of 2 MiB. So the whole 2 MiB
// pages inside a block of at least `advised_block_bytes` are advised to the
// kernel as huge pages. From 4 MiB on, that also covers the search's own
// tables at a million variables (4 to 48 MB, read at random), where a
// page-table walk per read cost about 6 % of the search. Such a block
// usually gets a mapping of its own from the C library, so the advice ends
// with the block; one taken from the heap leaves its pages advised, which
// changes only their size. Where the kernel declines, nothing changes.
constexpr uintptr_t huge_page_bytes = uintptr_t{1} << 21;
constexpr uint64_t advised_block_bytes = uint64_t{4} << 20;

void* advise_huge_pages(void* block, uint64_t size) {
  if (block == nullptr || size < advised_block_bytes) return block;
  const auto first = reinterpret_cast<uintptr_t>(block);
  const uintptr_t start = (first + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  const uintptr_t end = (first + size) & ~(huge_page_bytes - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  return block;
}

// Under a sanitizer every block is the C library's, so that each one is
// checked on its own.
bool slotted([[maybe_unused]] uint64_t size, [[maybe_unused]] uint64_t alignment) {
#ifdef HOST_ALLOCATOR_KNOWS_BLOCK_SIZES
  return false;
#else
  return host::is_small_block(size, alignment);
#endif
}

void* allocate_block(uint64_t size, uint64_t alignment) {
  if (slotted(size, alignment)) return host::allocate_small_block(size, alignment);
  if (alignment <= malloc_alignment) return advise_huge_pages(std::malloc(size), size);
  const uint64_t rounded = (size + alignment - 1) / alignment * alignment;
  if (rounded < size) return nullptr;
  return advise_huge_pages(std::aligned_alloc(alignment, rounded), rounded);
}

// Under a sanitizer the C library's allocator knows the size of every block,
// so each release and reallocation is checked against the size and alignment
// its caller states: a side that gives a block back with another size than it
// took it with is stopped here, where free() alone would not notice.
void check_stated_block([[maybe_unused]] const void* address, [[maybe_unused]] uint64_t size,
                        [[maybe_unused]] uint64_t alignment, [[maybe_unused]] const char* operation) {
#ifdef HOST_ALLOCATOR_KNOWS_BLOCK_SIZES
  const uint64_t expected = alignment <= malloc_alignment ? size : (size + alignment - 1) / alignment * alignment;
  const uint64_t actual = __sanitizer_get_allocated_size(address);
  if (actual == expected && reinterpret_cast<uintptr_t>(address) % alignment == 0) return;
  std::fprintf(stderr, "host allocator: %s of a block of %llu bytes stated as %llu bytes, alignment %llu\n", operation,
               static_cast<unsigned long long>(actual), static_cast<unsigned long long>(size),
               static_cast<unsigned long long>(alignment));
  std::abort();
#endif
}

void release_block(void* address, uint64_t size, uint64_t alignment) {
  if (address == nullptr) return;
  if (slotted(size, alignment))
    host::release_small_block(address, size, alignment);
  else
    std::free(address);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* host_allocate(uint64_t size, uint64_t alignment) {
  return allocate_block(size, alignment);
}

__attribute__((visibility("default"))) void* host_allocate_zeroed(uint64_t size, uint64_t alignment) {
  if (alignment <= malloc_alignment && !slotted(size, alignment)) return advise_huge_pages(std::calloc(1, size), size);
  void* block = allocate_block(size, alignment);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

__attribute__((visibility("default"))) void* host_reallocate(void* address, uint64_t old_size, uint64_t alignment,
                                                             uint64_t new_size) {
  check_stated_block(address, old_size, alignment, "reallocation");
  if (alignment <= malloc_alignment && !slotted(old_size, alignment) && !slotted(new_size, alignment))
    return advise_huge_pages(std::realloc(address, new_size), new_size);
  void* moved = allocate_block(new_size, alignment);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, address, old_size < new_size ? old_size : new_size);
  release_block(address, old_size, alignment);
  return moved;
}

__attribute__((visibility("default"))) void host_release(void* address, uint64_t size, uint64_t alignment) {
  check_stated_block(address, size, alignment, "release");
  release_block(address, size, alignment);
}

[[noreturn]] __attribute__((visibility("default"))) void host_allocation_failed(uint64_t size, uint64_t alignment) {
  std::fprintf(stderr, "memory allocation of %llu bytes (alignment %llu) failed\n",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(alignment));
  std::abort();
}

}  // extern "C"
