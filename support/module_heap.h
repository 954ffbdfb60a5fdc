// The module's one way onto the shared heap. Every allocation the module
// makes goes through these calls of the imported process allocator; the
// build places the memory accounting next to each of those calls.
//
// Callers never pass a size of 0: a zero-sized block is neither requested
// nor released.
#pragma once

#include <cstdint>

#include "abi/boundary_layout.h"

namespace support {

inline void* heap_allocate(uint64_t size, uint64_t alignment) {
  void* block = host_allocate(size, alignment);
  if (block == nullptr) host_allocation_failed(size, alignment);
  return block;
}

inline void* heap_allocate_zeroed(uint64_t size, uint64_t alignment) {
  void* block = host_allocate_zeroed(size, alignment);
  if (block == nullptr) host_allocation_failed(size, alignment);
  return block;
}

inline void* heap_reallocate(void* block, uint64_t old_size, uint64_t alignment, uint64_t new_size) {
  void* moved = host_reallocate(block, old_size, alignment, new_size);
  if (moved == nullptr) host_allocation_failed(new_size, alignment);
  return moved;
}

inline void heap_release(void* block, uint64_t size, uint64_t alignment) { host_release(block, size, alignment); }

}  // namespace support
