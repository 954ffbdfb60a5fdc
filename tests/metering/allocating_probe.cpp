// A library that allocates as outside code does, through the C and C++
// allocators, metered with count_outside_allocations: each function makes
// one kind of call, so that a test can hold the counters to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default"), noinline))

PROBE_EXPORT void* probe_malloc(size_t size) { return std::malloc(size); }
PROBE_EXPORT void* probe_calloc(size_t count, size_t size) { return std::calloc(count, size); }
PROBE_EXPORT void* probe_realloc(void* block, size_t size) { return std::realloc(block, size); }
PROBE_EXPORT void probe_free(void* block) { std::free(block); }
PROBE_EXPORT void* probe_aligned_alloc(size_t alignment, size_t size) { return std::aligned_alloc(alignment, size); }
PROBE_EXPORT void* probe_posix_memalign(size_t alignment, size_t size) {
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

struct alignas(64) Line {
  uint8_t bytes[64];
};

PROBE_EXPORT void* probe_new(size_t size) { return ::operator new(size); }
PROBE_EXPORT void probe_delete(void* block) { ::operator delete(block); }
PROBE_EXPORT void probe_delete_sized(void* block, size_t size) { ::operator delete(block, size); }
PROBE_EXPORT void* probe_new_array(size_t count) { return new uint32_t[count]; }
PROBE_EXPORT void probe_delete_array(void* block) { delete[] static_cast<uint32_t*>(block); }
PROBE_EXPORT void* probe_new_aligned() { return new Line; }
PROBE_EXPORT void probe_delete_aligned(void* block) { delete static_cast<Line*>(block); }
PROBE_EXPORT void* probe_new_nothrow(size_t size) { return ::operator new(size, std::nothrow); }

// Grows a vector one element at a time and lets it go: every capacity it
// passes through is allocated and released.
PROBE_EXPORT uint64_t probe_vector(uint32_t count) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(i * i);
  return values.back() + values.capacity();
}
