// The memory accounting of a library that allocates through the C and C++
// allocators instead of the process allocator the module imports: the
// linker sends the library's calls of malloc, calloc, realloc, free,
// aligned_alloc, posix_memalign and every operator new and delete here
// (--wrap), and each updates the three exported counters as the module's
// allocation sites do, then calls the allocator.
//
// free() and the unsized operator delete name no size, so every block counts
// as the bytes the allocator gave it, malloc_usable_size (at least the bytes
// asked for), when it is allocated and when it is released alike. The size
// is known once the block is, so the counters move after a successful call,
// and a failed allocation changes nothing.
//
// Compiled into the library without metering: it is glue around the
// allocator, which is never metered, and it must not commit from inside a
// call that the pass may treat as one that runs no module code.
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
extern int64_t __curr_memory_usage;
extern int64_t __total_memory_usage;
extern int64_t __max_memory_usage;
}

namespace {

int64_t block_bytes(void* block) { return block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0; }

// The peak is the usage as it stood before this block's bytes.
void raise_peak(int64_t previous) {
  int64_t seen = __atomic_load_n(&__max_memory_usage, __ATOMIC_RELAXED);
  while (previous > seen &&
         !__atomic_compare_exchange_n(&__max_memory_usage, &seen, previous, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

void* count_allocation(void* block) {
  if (block == nullptr) return block;
  const int64_t bytes = block_bytes(block);
  const int64_t previous = __atomic_fetch_add(&__curr_memory_usage, bytes, __ATOMIC_RELAXED);
  __atomic_fetch_add(&__total_memory_usage, bytes, __ATOMIC_RELAXED);
  raise_peak(previous);
  return block;
}

void count_release(void* block) {
  if (block != nullptr) __atomic_fetch_sub(&__curr_memory_usage, block_bytes(block), __ATOMIC_RELAXED);
}

void count_change(int64_t old_bytes, int64_t new_bytes) {
  const int64_t change = new_bytes - old_bytes;
  const int64_t previous = __atomic_fetch_add(&__curr_memory_usage, change, __ATOMIC_RELAXED);
  __atomic_fetch_add(&__total_memory_usage, change > 0 ? change : 0, __ATOMIC_RELAXED);
  raise_peak(previous);
}

}  // namespace

// The linker resolves __real_NAME to the allocator's NAME, which lies in
// another shared object: those references keep the default visibility. The
// wrappers are the library's own and are not exported.
#define REAL extern "C"
#define WRAPPER extern "C" __attribute__((visibility("hidden")))

REAL void* __real_malloc(size_t size);
REAL void* __real_calloc(size_t count, size_t size);
REAL void* __real_realloc(void* block, size_t size);
REAL void __real_free(void* block);
REAL void* __real_aligned_alloc(size_t alignment, size_t size);
REAL int __real_posix_memalign(void** block, size_t alignment, size_t size);

WRAPPER void* __wrap_malloc(size_t size) { return count_allocation(__real_malloc(size)); }

WRAPPER void* __wrap_calloc(size_t count, size_t size) { return count_allocation(__real_calloc(count, size)); }

WRAPPER void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  return count_allocation(__real_aligned_alloc(alignment, size));
}

WRAPPER int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
  const int status = __real_posix_memalign(block, alignment, size);
  if (status == 0) count_allocation(*block);
  return status;
}

WRAPPER void __wrap_free(void* block) {
  count_release(block);
  __real_free(block);
}

// realloc(p, 0) releases p and may return null; a failed growth leaves the
// block, and the counters, as they were.
WRAPPER void* __wrap_realloc(void* block, size_t size) {
  if (block == nullptr) return count_allocation(__real_realloc(block, size));
  const int64_t old_bytes = block_bytes(block);
  void* moved = __real_realloc(block, size);
  if (moved != nullptr)
    count_change(old_bytes, block_bytes(moved));
  else if (size == 0)
    __atomic_fetch_sub(&__curr_memory_usage, old_bytes, __ATOMIC_RELAXED);
  return moved;
}

// The C++ allocation functions, by their mangled names: plain, array,
// aligned, non-throwing, and the sized and aligned forms of delete. A
// throwing operator new that fails throws before anything is counted.
#define WRAP_NEW(mangled, ...)              \
  REAL void* __real_##mangled(__VA_ARGS__); \
  WRAPPER void* __wrap_##mangled(__VA_ARGS__)
#define WRAP_DELETE(mangled, ...)          \
  REAL void __real_##mangled(__VA_ARGS__); \
  WRAPPER void __wrap_##mangled(__VA_ARGS__)

using Alignment = std::align_val_t;
using NoThrow = const std::nothrow_t&;

WRAP_NEW(_Znwm, size_t size) { return count_allocation(__real__Znwm(size)); }
WRAP_NEW(_Znam, size_t size) { return count_allocation(__real__Znam(size)); }
WRAP_NEW(_ZnwmRKSt9nothrow_t, size_t size, NoThrow tag) {
  return count_allocation(__real__ZnwmRKSt9nothrow_t(size, tag));
}
WRAP_NEW(_ZnamRKSt9nothrow_t, size_t size, NoThrow tag) {
  return count_allocation(__real__ZnamRKSt9nothrow_t(size, tag));
}
WRAP_NEW(_ZnwmSt11align_val_t, size_t size, Alignment alignment) {
  return count_allocation(__real__ZnwmSt11align_val_t(size, alignment));
}
WRAP_NEW(_ZnamSt11align_val_t, size_t size, Alignment alignment) {
  return count_allocation(__real__ZnamSt11align_val_t(size, alignment));
}
WRAP_NEW(_ZnwmSt11align_val_tRKSt9nothrow_t, size_t size, Alignment alignment, NoThrow tag) {
  return count_allocation(__real__ZnwmSt11align_val_tRKSt9nothrow_t(size, alignment, tag));
}
WRAP_NEW(_ZnamSt11align_val_tRKSt9nothrow_t, size_t size, Alignment alignment, NoThrow tag) {
  return count_allocation(__real__ZnamSt11align_val_tRKSt9nothrow_t(size, alignment, tag));
}

WRAP_DELETE(_ZdlPv, void* block) {
  count_release(block);
  __real__ZdlPv(block);
}
WRAP_DELETE(_ZdaPv, void* block) {
  count_release(block);
  __real__ZdaPv(block);
}
WRAP_DELETE(_ZdlPvm, void* block, size_t size) {
  count_release(block);
  __real__ZdlPvm(block, size);
}
WRAP_DELETE(_ZdaPvm, void* block, size_t size) {
  count_release(block);
  __real__ZdaPvm(block, size);
}
WRAP_DELETE(_ZdlPvRKSt9nothrow_t, void* block, NoThrow tag) {
  count_release(block);
  __real__ZdlPvRKSt9nothrow_t(block, tag);
}
WRAP_DELETE(_ZdaPvRKSt9nothrow_t, void* block, NoThrow tag) {
  count_release(block);
  __real__ZdaPvRKSt9nothrow_t(block, tag);
}
WRAP_DELETE(_ZdlPvSt11align_val_t, void* block, Alignment alignment) {
  count_release(block);
  __real__ZdlPvSt11align_val_t(block, alignment);
}
WRAP_DELETE(_ZdaPvSt11align_val_t, void* block, Alignment alignment) {
  count_release(block);
  __real__ZdaPvSt11align_val_t(block, alignment);
}
WRAP_DELETE(_ZdlPvmSt11align_val_t, void* block, size_t size, Alignment alignment) {
  count_release(block);
  __real__ZdlPvmSt11align_val_t(block, size, alignment);
}
WRAP_DELETE(_ZdaPvmSt11align_val_t, void* block, size_t size, Alignment alignment) {
  count_release(block);
  __real__ZdaPvmSt11align_val_t(block, size, alignment);
}
WRAP_DELETE(_ZdlPvSt11align_val_tRKSt9nothrow_t, void* block, Alignment alignment, NoThrow tag) {
  count_release(block);
  __real__ZdlPvSt11align_val_tRKSt9nothrow_t(block, alignment, tag);
}
WRAP_DELETE(_ZdaPvSt11align_val_tRKSt9nothrow_t, void* block, Alignment alignment, NoThrow tag) {
  count_release(block);
  __real__ZdaPvSt11align_val_tRKSt9nothrow_t(block, alignment, tag);
}
