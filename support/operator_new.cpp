// Inside the module, the global allocation functions draw on the shared
// heap like every other allocation site, so nothing the module's code
// allocates bypasses the host's allocator or the memory counters. Deletion
// must know the block's size, so only sized deallocation is supported.
#include <cstdlib>
#include <new>

#include "support/fatal_error.h"
#include "support/module_heap.h"

namespace {
constexpr uint64_t default_alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

uint64_t block_size(std::size_t size) { return size == 0 ? 1 : size; }
}  // namespace

void* operator new(std::size_t size) { return support::heap_allocate(block_size(size), default_alignment); }
void* operator new[](std::size_t size) { return support::heap_allocate(block_size(size), default_alignment); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return support::heap_allocate(block_size(size), static_cast<uint64_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return support::heap_allocate(block_size(size), static_cast<uint64_t>(alignment));
}
// The non-throwing forms report failure as null instead of stopping.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return host_allocate(block_size(size), default_alignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return host_allocate(block_size(size), default_alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return host_allocate(block_size(size), static_cast<uint64_t>(alignment));
}
void operator delete(void* block, std::size_t size) noexcept {
  if (block != nullptr) support::heap_release(block, block_size(size), default_alignment);
}
void operator delete[](void* block, std::size_t size) noexcept {
  if (block != nullptr) support::heap_release(block, block_size(size), default_alignment);
}
void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept {
  if (block != nullptr) support::heap_release(block, block_size(size), static_cast<uint64_t>(alignment));
}
void operator delete[](void* block, std::size_t size, std::align_val_t alignment) noexcept {
  if (block != nullptr) support::heap_release(block, block_size(size), static_cast<uint64_t>(alignment));
}
// Without a size the block cannot be given back to the shared heap; no code
// of the module releases memory this way.
void operator delete(void* block) noexcept {
  if (block != nullptr) std::abort();
}
void operator delete[](void* block) noexcept {
  if (block != nullptr) std::abort();
}
