// The process allocator that the host exports to the modules it loads, on
// the C library's aligned allocation. Exported from the executable so that a
// dlopen'ed module resolves its imports here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/boundary_layout.h"

namespace {
// aligned_alloc wants a size that is a multiple of the alignment; the
// smallest alignment malloc already guarantees needs no rounding.
constexpr uint64_t malloc_alignment = alignof(std::max_align_t);

void* allocate_block(uint64_t size, uint64_t alignment) {
  if (alignment <= malloc_alignment) return std::malloc(size);
  const uint64_t rounded = (size + alignment - 1) / alignment * alignment;
  if (rounded < size) return nullptr;
  return std::aligned_alloc(alignment, rounded);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* host_allocate(uint64_t size, uint64_t alignment) {
  return allocate_block(size, alignment);
}

__attribute__((visibility("default"))) void* host_allocate_zeroed(uint64_t size,
                                                                 uint64_t alignment) {
  if (alignment <= malloc_alignment) return std::calloc(1, size);
  void* block = allocate_block(size, alignment);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

__attribute__((visibility("default"))) void* host_reallocate(void* address, uint64_t old_size,
                                                            uint64_t alignment,
                                                            uint64_t new_size) {
  if (alignment <= malloc_alignment) return std::realloc(address, new_size);
  void* moved = allocate_block(new_size, alignment);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, address, old_size < new_size ? old_size : new_size);
  std::free(address);
  return moved;
}

__attribute__((visibility("default"))) void host_release(void* address, uint64_t /*size*/,
                                                        uint64_t /*alignment*/) {
  std::free(address);
}

[[noreturn]] __attribute__((visibility("default"))) void host_allocation_failed(
    uint64_t size, uint64_t alignment) {
  std::fprintf(stderr, "memory allocation of %llu bytes (alignment %llu) failed\n",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(alignment));
  std::abort();
}

}  // extern "C"
