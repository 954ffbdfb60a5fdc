/* The process allocator that a metered library imports from the process it
 * is loaded into, in C and C++. Module and host share this one heap, so
 * either side may release what the other allocated. Sizes are in bytes and
 * never 0; alignments are powers of two. `host_allocation_failed` does not
 * return. The metering counts every call of the first four in the library's
 * memory counters, before the call; the host (satrun, or any host that
 * exports these five) provides them. */
#ifndef NATIVE_SAT_HOST_ALLOCATOR_H
#define NATIVE_SAT_HOST_ALLOCATOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void* host_allocate(uint64_t size, uint64_t alignment);
void* host_allocate_zeroed(uint64_t size, uint64_t alignment);
void* host_reallocate(void* address, uint64_t old_size, uint64_t alignment, uint64_t new_size);
void host_release(void* address, uint64_t size, uint64_t alignment);
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void host_allocation_failed(uint64_t size, uint64_t alignment);

#ifdef __cplusplus
}
#endif

#endif
